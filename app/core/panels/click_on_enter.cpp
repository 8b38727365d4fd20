#include "core/panels/click_on_enter.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace kelbrook {

namespace {

class EnterClicks : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        if (key->modifiers() & ~Qt::KeypadModifier)
            return false;
        auto* button = static_cast<QAbstractButton*>(watched);
        if (!button->isEnabled())
            return false;
        button->click();
        return true;
    }
};

} // namespace

void clickOnEnter(QAbstractButton* button)
{
    if (!button || button->findChild<EnterClicks*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    button->installEventFilter(new EnterClicks(button));
}

} // namespace kelbrook
