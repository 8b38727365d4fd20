/*
 * Applies a control key: the object name always, the accessible name only when a non-empty one is
 * given.
 */
#include "core/panels/control_key.h"

#include <QWidget>

namespace kelbrook {

void setControlKey(QWidget* widget, const QString& key, const QString& accessibleName)
{
    widget->setObjectName(key);
    if (!accessibleName.isEmpty())
        widget->setAccessibleName(accessibleName);
}

} // namespace kelbrook
