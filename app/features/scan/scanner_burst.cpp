#include "features/scan/scanner_burst.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace kelbrook {

namespace {

bool isModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta
           || key == Qt::Key_AltGr || key == Qt::Key_CapsLock;
}

bool isPrintable(const QKeyEvent& key)
{
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = key.text();
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (!c.isPrint())
            return false;
    return true;
}

} // namespace

ScannerBurst::ScannerBurst(QWidget* frame, std::function<void(const QString&)> onScan)
    : QObject(frame), _frame(frame), _onScan(std::move(onScan))
{
    // The focused control sees a key before any parent, so only the application sees every press.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

bool ScannerBurst::_inFrame(QObject* watched) const
{
    if (!_frame || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != _frame->window())
        return false;
    // A press that nobody takes travels up the parents; it is counted where it starts.
    QWidget* focus = QApplication::focusWidget();
    return focus ? widget == focus : widget->isWindow();
}

bool ScannerBurst::_textFieldHasFocus()
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return false;
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus)
        || qobject_cast<QAbstractSpinBox*>(focus))
        return true;
    auto* combo = qobject_cast<QComboBox*>(focus);
    return combo && combo->isEditable();
}

void ScannerBurst::_reset()
{
    _code.clear();
    _last = 0;
}

bool ScannerBurst::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !_inFrame(watched))
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (isModifierKey(key->key()))
        return false; // a scanner presses Shift for capitals; it neither ends nor times a run
    if (_textFieldHasFocus() || key->isAutoRepeat() || key->timestamp() == 0) {
        _reset();
        return false;
    }
    const unsigned long time = key->timestamp();
    const bool quick = _last != 0 && time >= _last && time - _last <= maxGapMs;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        const QString code = _code;
        const bool scanned = quick && code.size() >= minLength;
        _reset();
        if (!scanned)
            return false;
        auto onScan = _onScan; // the action may destroy the frame, and this with it
        if (onScan)
            onScan(code);
        return true;
    }
    if (!isPrintable(*key)) {
        _reset();
        return false;
    }
    if (!quick)
        _code.clear(); // a slow key starts a new run
    _code += key->text();
    _last = time;
    return false;
}

} // namespace kelbrook
