#include "features/scan/scanner_burst.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <utility>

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

bool isEnter(const QKeyEvent& key) { return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter; }

} // namespace

ScannerBurst::ScannerBurst(QWidget* frame) : QObject(frame), _frame(frame)
{
    _holdTimer.setSingleShot(true);
    _holdTimer.setInterval(static_cast<int>(maxGapMs));
    // No further key came in time: what was held was typed by a person (or is too short for a code).
    connect(&_holdTimer, &QTimer::timeout, this, [this] { _release(); });
    // The focused control sees a key before any parent, so only the application sees every press.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

ScannerBurst::~ScannerBurst()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool ScannerBurst::_inFrame(QObject* watched) const
{
    if (!_frame || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != _frame->window())
        return false;
    // A key that nobody takes travels up the parents; it is counted where it starts: the window's
    // focus widget (also while the window is not the active one, when the application has none).
    QWidget* focus = _frame->window()->focusWidget();
    return focus ? widget == focus : widget->isWindow();
}

bool ScannerBurst::_textFieldHasFocus() const
{
    QWidget* focus = _frame ? _frame->window()->focusWidget() : nullptr;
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

void ScannerBurst::_hold(QObject* target, const QKeyEvent& key)
{
    _held.push_back({QPointer<QObject>(target), std::unique_ptr<QKeyEvent>(key.clone())});
}

bool ScannerBurst::_release()
{
    _holdTimer.stop();
    std::vector<Held> held = std::exchange(_held, {});
    if (held.empty())
        return true;
    QPointer<ScannerBurst> self(this);
    _releasing = true;
    for (Held& h : held) {
        if (h.target)
            QCoreApplication::sendEvent(h.target, h.event.get());
        if (!self)
            return false; // a key closed the frame, and this went with it
    }
    _releasing = false;
    return true;
}

bool ScannerBurst::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (_releasing || (type != QEvent::KeyPress && type != QEvent::KeyRelease) || !_inFrame(watched))
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (type == QEvent::KeyPress)
        return _press(watched, *key);
    if (_held.empty())
        return false;
    _hold(watched, *key); // a held key's release must not overtake its press
    return true;
}

bool ScannerBurst::_press(QObject* watched, const QKeyEvent& key)
{
    if (isModifierKey(key.key()))
        return false; // a scanner presses Shift for capitals; it neither ends nor times a run
    if (_textFieldHasFocus() || key.isAutoRepeat() || key.timestamp() == 0 || !(isEnter(key) || isPrintable(key))) {
        if (!_release())
            return true; // the window changed under this key: it goes nowhere
        _reset();
        return false;
    }
    const unsigned long time = key.timestamp();
    const bool quick = _last != 0 && time >= _last && time - _last <= maxGapMs;
    if (isEnter(key))
        return _enter(quick);
    if (!quick) {
        // A slow key starts a new run: what was held before it is no part of a code.
        if (!_release())
            return true;
        _code.clear();
    }
    _code += key.text();
    _last = time;
    _hold(watched, key);
    _holdTimer.start();
    return true;
}

bool ScannerBurst::_enter(bool quick)
{
    if (!quick || _code.size() < minLength) {
        if (!_release())
            return true;
        _reset();
        return false;
    }
    _holdTimer.stop();
    _held.clear(); // the code's keys go nowhere
    const QString code = _code;
    _reset();
    emit scanned(code); // a slot may destroy the frame, and this with it: nothing of this is used after
    return true;
}

} // namespace kelbrook
