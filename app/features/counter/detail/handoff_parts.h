/*
 * Shared pieces of the handoff screen: the service paths of the rentals, customers and equipment
 * lists; the condition codes offered when renting out and when accepting a machine back; and
 * helpers for hidden text lines, theme kinds and keyed buttons. The form and list code builds its
 * labels with lineLabel and then shows or hides them with showLine.
 */
#pragma once

#include "core/panels/control_key.h"
#include "core/panels/text_label.h"
#include "core/text/qt_text.h"
#include "core/theme/app_theme.h"

#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QStyle>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelbrook::handoff {

inline constexpr const char* rentalsPath = "/rentals";
inline constexpr const char* customersPath = "/customers";
inline constexpr const char* equipmentPath = "/equipment";

// Renting out offers four codes; accepting a machine back adds "DAMAGED". The order here is the
// order of the condition box.
inline const std::vector<std::string> rentOutCodes = {"NEW", "GOOD", "FAIR", "WORN"};
inline const std::vector<std::string> acceptCodes = {"NEW", "GOOD", "FAIR", "WORN", "DAMAGED"};

// A line of plain text with its key, hidden until it has something to say.
inline QLabel* lineLabel(const QString& key, const QString& kind, QWidget* parent)
{
    auto* label = new TextLabel(parent);
    label->setObjectName(key);
    if (!kind.isEmpty())
        label->setProperty(AppTheme::kKind, kind);
    label->setWordWrap(true);
    label->hide();
    return label;
}

inline void showLine(QLabel* label, const std::optional<QString>& line)
{
    // An empty optional clears the text and the accessible name and hides the label, while an
    // empty string keeps it visible but blank.
    label->setText(line.value_or(QString()));
    label->setAccessibleName(line.value_or(QString()));
    label->setVisible(line.has_value());
}

// Sets the theme's kind of a widget, polished again when it changes.
inline void setKind(QWidget* widget, const QString& kind)
{
    // An unchanged kind returns early. Otherwise the style is unpolished and polished again, since
    // setting the property alone does not apply the style rules that depend on it.
    if (widget->property(AppTheme::kKind).toString() == kind)
        return;
    widget->setProperty(AppTheme::kKind, kind);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

inline QPushButton* filledButton(const QString& key, const QString& label, QWidget* parent)
{
    auto* button = new QPushButton(label, parent);
    setControlKey(button, key, label);
    return button;
}

} // namespace kelbrook::handoff
