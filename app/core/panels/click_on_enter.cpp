#include "core/panels/click_on_enter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

namespace kelbrook {

namespace {

bool isEnter(const QKeyEvent& key)
{
    if (key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter)
        return false;
    return (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// The button that Enter presses: a push button or a tool button that can be pressed now.
QAbstractButton* pressableButton(QObject* watched)
{
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button || !(qobject_cast<QPushButton*>(button) || qobject_cast<QToolButton*>(button)))
        return nullptr;
    if (!button->isEnabled() || !button->isVisible())
        return nullptr;
    return button;
}

} // namespace

EnterClicks::EnterClicks(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

EnterClicks::~EnterClicks()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool EnterClicks::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (!isEnter(*key)) {
        if (!key->text().isEmpty())
            _lastTyped = key->timestamp();
        return false;
    }
    // An Enter that follows a typed key within a scanner's gap ends a scanned code: it is left to
    // whatever reads the scanner, never taken as a press of the focused button.
    const unsigned long typed = _lastTyped;
    _lastTyped = 0;
    if (typed != 0 && key->timestamp() >= typed && key->timestamp() - typed <= scannerGapMs)
        return false;
    QAbstractButton* button = pressableButton(watched);
    if (!button)
        return false;
    if (!key->isAutoRepeat())
        button->click();
    return true;
}

} // namespace kelbrook
