/*
 * A proxy over the Fusion style that paints the app's cards, focus rings and check boxes itself
 * and sizes check boxes to a whole row; every other element goes to the base style. Colours come
 * from the ThemeTones and palette stored by setTheme and from palette roles. drawCard paints the
 * panel through drawCardPanel, then the icon and chevron glyphs, then drawCardText. drawCardPanel
 * reuses pixmaps kept in QPixmapCache when the painter is only translated and antialiased.
 * ThemeTones::fromName maps the kebab-case names in toneNames to Tone values.
 */
#include "core/theme/app_style.h"

#include "core/theme/color_blend.h"
#include "core/theme/material_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyleFactory>

#include <algorithm>
#include <utility>

namespace kelbrook {

namespace {

constexpr int lineGap = 2;    // between a card's title and its subtitle
constexpr int glyphSize = 24; // a card's leading icon and chevron
constexpr int checkSize = 18; // a check box's box
// Gap between the check box's box and its label. The size hint, the contents rect and the label
// drawing each add it to checkSize.
constexpr int checkLabelGap = 12;

struct ToneName {
    const char* name;
    Tone tone;
};

// Searched in order by ThemeTones::fromName. A name not in this table leaves the tone untouched
// and gives false.
constexpr ToneName toneNames[] = {
    {"card", Tone::Card},
    {"error", Tone::Error},
    {"on-error", Tone::OnError},
    {"secondary", Tone::Secondary},
    {"on-secondary", Tone::OnSecondary},
    {"secondary-container", Tone::SecondaryContainer},
    {"on-secondary-container", Tone::OnSecondaryContainer},
    {"surface-container", Tone::SurfaceContainer},
    {"inverse-surface", Tone::InverseSurface},
    {"on-inverse-surface", Tone::OnInverseSurface},
    {"primary-hovered", Tone::PrimaryHovered},
    {"primary-pressed", Tone::PrimaryPressed},
    {"surface-primary-hovered", Tone::SurfacePrimaryHovered},
    {"surface-primary-pressed", Tone::SurfacePrimaryPressed},
    {"secondary-container-hovered", Tone::SecondaryContainerHovered},
    {"surface-hovered", Tone::SurfaceHovered},
    {"surface-pressed", Tone::SurfacePressed},
    {"sidebar-hovered", Tone::SidebarHovered},
    {"menu-hovered", Tone::MenuHovered},
    {"disabled-text", Tone::DisabledText},
    {"disabled-fill", Tone::DisabledFill},
};

// The fill and outline of a card drawn straight onto the painter.
void strokeCard(QPainter& painter, const QRectF& box, qreal radius, const QColor& fill, const QPen& outline)
{
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    // The fill goes first so the stroke lies on top of it. The painter's pen is left set to the
    // outline afterwards.
    painter.fillPath(path, fill);
    painter.setPen(outline);
    painter.drawPath(path);
}

// The card drawn once into a pixmap of the whole pixels around it: a list paints many cards of one
// size and state, and drawing the pixmap costs far less than filling and stroking the rounded outline
// each time. Null when the painter is not merely moved (scaled or turned) or draws without
// antialiasing: the card is drawn directly then.
QPixmap cardPixmap(const QPainter& painter, const QRectF& box, qreal radius, const QColor& fill, const QPen& outline,
                   QPoint& at)
{
    // Without a paint device there is no pixel ratio to size the pixmap by, so that case also
    // draws directly.
    if (painter.transform().type() > QTransform::TxTranslate || !painter.device()
        || !painter.testRenderHint(QPainter::Antialiasing))
        return {};
    // The whole pen width is used as the margin on every side; half of a stroke lies outside the
    // path, so the antialiased edge fits.
    const qreal margin = outline.widthF();
    // toAlignedRect rounds outward to whole pixels. For example, a box at (10.5, 4), 100 by 40,
    // with a 1-pixel outline gives an area from (9, 3), 103 by 42, and an offset of (1.5, 1).
    const QRect area = box.adjusted(-margin, -margin, margin, margin).toAlignedRect();
    const QPointF offset = box.topLeft() - QPointF(area.topLeft());
    const qreal ratio = painter.device()->devicePixelRatioF();
    // The key holds the area, the box's fractional offset and size, the radius, the pen width, the
    // pixel ratio and both colours. Cards that differ in any of these get separate pixmaps.
    QString key = QStringLiteral("kelbrook_card");
    for (const qreal part : {qreal(area.width()), qreal(area.height()), offset.x(), offset.y(), box.width(),
                             box.height(), radius, margin, ratio})
        key += QLatin1Char('_') + QString::number(part);
    key += QLatin1Char('_') + QString::number(fill.rgba()) + QLatin1Char('_') + QString::number(outline.color().rgba());
    // Set before the cache lookup, so a cached pixmap is placed at the same whole-pixel corner as
    // a new one.
    at = area.topLeft();
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    // Sized in device pixels and marked with the ratio, so drawing it at the corner covers the
    // area in logical pixels at full sharpness.
    pixmap = QPixmap(area.size() * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter card(&pixmap);
    card.setRenderHint(QPainter::Antialiasing);
    // Drawn at the offset, so the card keeps its fractional position within the whole-pixel area.
    strokeCard(card, QRectF(offset, box.size()), radius, fill, outline);
    card.end();
    // The result of insert is ignored: a pixmap the cache does not keep is still returned and
    // drawn this once.
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

} // namespace

bool ThemeTones::fromName(const QString& name, Tone* tone)
{
    for (const ToneName& known : toneNames) {
        if (name == QLatin1String(known.name)) {
            *tone = known.tone;
            return true;
        }
    }
    return false;
}

// The proxy takes ownership of the Fusion style it wraps, which draws everything not handled here.
AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

// Only stores the values. Nothing is repainted here, so shown widgets keep their old colours until
// they next paint.
void AppStyle::setTheme(const QPalette& palette, const ThemeTones& tones)
{
    _palette = palette;
    _tones = tones;
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    // A card element whose option is of another type paints nothing and is not passed to the base
    // style.
    if (element == PE_CardPanel) {
        if (const auto* card = qstyleoption_cast<const CardStyleOption*>(option))
            drawCardPanel(*card, painter);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void AppStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                           const QWidget* widget) const
{
    if (element == CE_Card) {
        if (const auto* card = qstyleoption_cast<const CardStyleOption*>(option))
            drawCard(*card, painter);
        return;
    }
    // Unlike cards, focus frames and check boxes go to the base style when their option is not the
    // expected type.
    if (element == CE_FocusFrame) {
        if (const auto* ring = qstyleoption_cast<const FocusRingStyleOption*>(option)) {
            drawFocusRing(*ring, painter);
            return;
        }
    }
    if (element == CE_CheckBox) {
        if (const auto* box = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            drawCheckBox(*box, painter);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

QSize AppStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                 const QWidget* widget) const
{
    // The width is box, gap, label advance and 4 pixels of slack. The height is the label height
    // plus 8, never below 40. For example, an 80-pixel label 16 high gives 114 by 40.
    if (type == CT_CheckBox) {
        if (const auto* box = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            const QFontMetrics& metrics = box->fontMetrics;
            return {checkSize + checkLabelGap + metrics.horizontalAdvance(box->text) + 4,
                    std::max(40, metrics.height() + 8)};
        }
    }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

QRect AppStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const
{
    // The whole row takes the click: the box and its label, to the row's end. A style sheet reaches
    // the click area through the label's and the focus frame's.
    switch (element) {
    case SE_CheckBoxClickRect:
    case SE_CheckBoxFocusRect:
        return option->rect;
    // Starts after the box and gap, where drawCheckBox draws the label.
    case SE_CheckBoxContents:
        return option->rect.adjusted(checkSize + checkLabelGap, 0, 0, 0);
    default:
        break;
    }
    return QProxyStyle::subElementRect(element, option, widget);
}

void AppStyle::drawCardPanel(const CardStyleOption& card, QPainter* painter) const
{
    const CardState state = card.card;
    QColor fill = _tones.color(state.picked ? Tone::SecondaryContainer : Tone::Card);
    const QColor ink = state.picked ? _tones.color(Tone::OnSecondaryContainer) : role(QPalette::Text);
    // Pressed is checked first, so it wins when a card is both pressed and hovered; the fill is
    // blended toward the ink by 0.12 or 0.06.
    if (state.pressed)
        fill = blendColor(fill, ink, 0.12);
    else if (state.hovered)
        fill = blendColor(fill, ink, 0.06);
    // A focused card's 3-pixel highlight also widens the pixmap margin, so it gets its own cache
    // entry apart from the unfocused card.
    const QPen outline = state.focusOutline ? QPen(role(QPalette::Highlight), 3) : QPen(role(QPalette::Mid), 1);
    QPoint at;
    const QPixmap pixmap = cardPixmap(*painter, card.box, card.radius, fill, outline, at);
    if (pixmap.isNull()) {
        strokeCard(*painter, card.box, card.radius, fill, outline);
        return;
    }
    painter->drawPixmap(at, pixmap);
    painter->setPen(outline); // as a card drawn directly leaves it
}

void AppStyle::drawCard(const CardStyleOption& card, QPainter* painter) const
{
    // save and restore keep the antialiasing hint, fonts and pens set here from reaching whatever
    // the caller paints next.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    drawCardPanel(card, painter);
    const QColor muted = card.card.picked ? _tones.color(Tone::OnSecondaryContainer) : role(QPalette::PlaceholderText);
    // The icon font and muted pen are set once for both glyphs, and only when at least one glyph
    // has a rectangle.
    if (!card.iconRect.isEmpty() || !card.chevronRect.isEmpty()) {
        painter->setFont(iconFont(glyphSize));
        painter->setPen(muted);
    }
    if (!card.iconRect.isEmpty())
        painter->drawText(card.iconRect, Qt::AlignCenter, materialIconText(card.icon.toStdString()));
    if (!card.chevronRect.isEmpty())
        painter->drawText(card.chevronRect, Qt::AlignCenter, materialIconText("chevron_right"));
    // drawCardText sets its own font and pen, so the glyph settings do not carry into the text.
    drawCardText(card, painter);
    painter->restore();
}

void AppStyle::drawCardText(const CardStyleOption& card, QPainter* painter) const
{
    const CardText& text = card.text;
    const QRect& area = card.textArea;
    const bool picked = card.card.picked;
    const QColor ink = picked ? _tones.color(Tone::OnSecondaryContainer) : role(QPalette::Text);
    const QColor muted = picked ? _tones.color(Tone::OnSecondaryContainer) : role(QPalette::PlaceholderText);
    const QFontMetrics titleMetrics(text.titleFont);
    painter->setFont(text.titleFont);
    painter->setPen(ink);
    // A title alone is centred vertically in the whole area and elided to its width.
    if (text.subtitle.isEmpty()) {
        painter->drawText(area, Qt::AlignVCenter | Qt::AlignLeft,
                          titleMetrics.elidedText(text.title, Qt::ElideRight, area.width()));
        return;
    }
    const QFontMetrics subtitleMetrics(text.subtitleFont);
    // Once a subtitle exists only the third line is optional, so the block holds one or two
    // subtitle lines.
    const int lines = text.thirdLine.isEmpty() ? 1 : 2;
    const int block = titleMetrics.height() + lines * (lineGap + subtitleMetrics.height());
    const int top = area.top() + (area.height() - block) / 2;
    int titleWidth = area.width();
    if (!text.trailing.isEmpty()) {
        // The trailing text keeps at most half of the line; the title has the rest.
        const QString trailing =
            subtitleMetrics.elidedText(text.trailing, Qt::ElideRight, std::max(0, area.width() / 2));
        const int trailingWidth = subtitleMetrics.horizontalAdvance(trailing);
        painter->setFont(text.subtitleFont);
        // A picked card never shows the alert colour; its trailing text keeps the container's ink.
        painter->setPen(text.trailingAlert && !picked ? _tones.color(Tone::Error) : muted);
        // Drawn in a row as high as the title and aligned right, so it sits on the title's line
        // though set in the subtitle font.
        painter->drawText(QRect(area.left(), top, area.width(), titleMetrics.height()),
                          Qt::AlignRight | Qt::AlignVCenter, trailing);
        // The title gets what the trailing text leaves, less a 12-pixel gap. For example, an area
        // 300 wide with trailing text 90 wide leaves 198.
        titleWidth = std::max(0, area.width() - trailingWidth - 12);
        painter->setFont(text.titleFont);
        painter->setPen(ink);
    }
    painter->drawText(QRect(area.left(), top, titleWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(text.title, Qt::ElideRight, titleWidth));
    painter->setFont(text.subtitleFont);
    painter->setPen(muted);
    int lineTop = top + titleMetrics.height() + lineGap;
    // Each drawn line moves lineTop down by its height and the gap, the same spacing block
    // counted. The empty third line, always last, is skipped.
    for (const QString& line : {text.subtitle, text.thirdLine}) {
        if (line.isEmpty())
            continue;
        painter->drawText(QRect(area.left(), lineTop, area.width(), subtitleMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          subtitleMetrics.elidedText(line, Qt::ElideRight, area.width()));
        lineTop += subtitleMetrics.height() + lineGap;
    }
}

void AppStyle::drawFocusRing(const FocusRingStyleOption& ring, QPainter* painter) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(role(QPalette::Highlight), 2));
    painter->setBrush(Qt::NoBrush);
    // Inset by 1 so the 2-pixel pen, centred on the path, stays inside ring.rect.
    const QRectF box = QRectF(ring.rect).adjusted(1, 1, -1, -1);
    painter->drawRoundedRect(box, ring.radius, ring.radius);
    painter->restore();
}

void AppStyle::drawCheckBox(const QStyleOptionButton& box, QPainter* painter) const
{
    const bool enabled = box.state & State_Enabled;
    // Taken before save and before the icon font replaces it, so the label is drawn in the font
    // the caller set.
    const QFont labelFont = painter->font();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The box sits 1 pixel in from the left and is centred vertically. For example, a 40-high row
    // puts it 11 below the top.
    const QRectF square(box.rect.left() + 1, box.rect.top() + (box.rect.height() - checkSize) / 2.0, checkSize,
                        checkSize);
    // A disabled box uses the Mid role for outline, fill and label alike.
    const QColor ink = role(enabled ? QPalette::PlaceholderText : QPalette::Mid);
    const QColor accent = role(enabled ? QPalette::Highlight : QPalette::Mid);
    // Only State_On draws the filled box with its check glyph. A partly checked box is drawn as
    // unchecked.
    if (box.state & State_On) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(accent);
        painter->drawRoundedRect(square, 2, 2);
        painter->setFont(iconFont(checkSize));
        painter->setPen(role(QPalette::HighlightedText));
        painter->drawText(square, Qt::AlignCenter, materialIconText("check"));
    } else {
        painter->setPen(QPen(ink, 2));
        painter->setBrush(Qt::NoBrush);
        // Inset by 1 so the 2-pixel outline stays within the 18-pixel square the checked fill
        // covers.
        painter->drawRoundedRect(square.adjusted(1, 1, -1, -1), 2, 2);
    }
    painter->setFont(labelFont);
    painter->setPen(role(enabled ? QPalette::WindowText : QPalette::Mid));
    // The label starts where SE_CheckBoxContents begins, so the drawn label and the style's
    // contents rect agree.
    painter->drawText(box.rect.adjusted(checkSize + checkLabelGap, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                      box.text);
    painter->restore();
}

} // namespace kelbrook
