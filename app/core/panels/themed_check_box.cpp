/*
 * Paints a check box by hand in the current theme's colours and sizes it to fit. An 18-pixel box
 * sits at the left, centred vertically, and the label starts 12 pixels after it. A click anywhere
 * in the widget toggles it.
 */
#include "core/panels/themed_check_box.h"

#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"

#include <QPainter>

#include <algorithm>

namespace kelbrook {

namespace {

constexpr int boxSize = 18;
constexpr int labelGap = 12;

} // namespace

void ThemedCheckBox::paintEvent(QPaintEvent*)
{
    const ColorScheme& s = AppTheme::current().scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // One pixel in from the left; in a 40-pixel-high row the top is at (40 - 18) / 2 = 11.
    const QRectF square(1, (height() - boxSize) / 2.0, boxSize, boxSize);
    const QColor ink = AppTheme::color(isEnabled() ? s.onSurfaceVariant : s.outlineVariant);
    const QColor accent = AppTheme::color(isEnabled() ? s.primary : s.outlineVariant);
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawRoundedRect(square, 2, 2);
        p.setFont(iconFont(boxSize));
        p.setPen(AppTheme::color(s.onPrimary));
        p.drawText(square, Qt::AlignCenter, materialIconText("check"));
    } else {
        p.setPen(QPen(ink, 2));
        p.setBrush(Qt::NoBrush);
        // Inset by one pixel so the 2-pixel outline stays within the same square the filled box
        // covers.
        p.drawRoundedRect(square.adjusted(1, 1, -1, -1), 2, 2);
    }
    p.setFont(font());
    p.setPen(AppTheme::color(isEnabled() ? s.onSurface : s.outlineVariant));
    p.drawText(rect().adjusted(boxSize + labelGap, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
}

QSize ThemedCheckBox::sizeHint() const
{
    // Box, gap, label and 4 spare pixels across; at least 40 high, so a 17-pixel font line (25)
    // still gives 40.
    return {boxSize + labelGap + fontMetrics().horizontalAdvance(text()) + 4, std::max(40, fontMetrics().height() + 8)};
}

QSize ThemedCheckBox::minimumSizeHint() const { return sizeHint(); }

bool ThemedCheckBox::hitButton(const QPoint& pos) const { return rect().contains(pos); }

} // namespace kelbrook
