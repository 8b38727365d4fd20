#pragma once

#include <QString>
#include <Qt>

class QWidget;

namespace kelbrook {

// Control keys: the stable text by which a control is named to tests and assistive tools.
//
// A widget's key is its objectName. An item of a list view (a row drawn by a delegate) has no widget;
// its model gives its key in the role ControlKeyRole and a readable name in Qt::AccessibleTextRole.
inline constexpr int ControlKeyRole = Qt::UserRole + 0x4B0;

// Sets the widget's key (objectName) and its accessible name: accessibleName when given, otherwise
// the key itself is kept out of it (screen readers read the visible text of labels and buttons).
void setControlKey(QWidget* widget, const QString& key, const QString& accessibleName = {});

} // namespace kelbrook
