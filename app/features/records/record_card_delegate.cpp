/*
 * Draws record rows as cards by collecting each row's texts and state from the model roles into a
 * CardText and a CardStyleOption, then leaving the drawing to the app style's CE_Card control.
 * sizeHint picks one of three fixed heights from the same roles. prepareTexts and loadFonts
 * measure the same fonts and cut texts that a paint uses, so fonts load before the first paint.
 * helpEvent measures them again to decide whether a tooltip is needed. The shared helpers below
 * keep all four paths on one set of fonts and one text area.
 */
#include "features/records/record_card_delegate.h"

#include "core/panels/text_label.h"
#include "core/theme/app_style.h"
#include "core/theme/app_theme.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <utility>

namespace kelbrook {

namespace {

// Reads the bool role rather than the subtitle itself, since sizeHint asks it of every row.
bool hasSubtitle(const QModelIndex& index) { return index.data(RecordCardDelegate::HasSubtitleRole).toBool(); }

// Whether the rows are drawn three lines high, with the third line.
bool showsThirdLine(const QModelIndex& index) { return index.data(RecordCardDelegate::ShowsThirdLineRole).toBool(); }

// True only when the item is current, its view holds the focus, and the window's last focus change
// came from the keyboard, so a mouse click draws no ring.
bool keyboardFocusShown(const QStyleOptionViewItem& option)
{
    if (!(option.state & QStyle::State_HasFocus))
        return false;
    const QWidget* view = option.widget;
    return view && view->hasFocus() && view->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

// The title is drawn at 16 px and the lower lines at 14 px, whatever pixel size the view's font
// has.
QFont titleFontOf(const QFont& font)
{
    QFont title = font;
    title.setPixelSize(16);
    return title;
}

QFont subtitleFontOf(const QFont& font)
{
    QFont subtitle = font;
    subtitle.setPixelSize(14);
    return subtitle;
}

// Builds a row's texts once for paint, measuring and tooltips alike. For example, a three-line row
// with an empty subtitle and a third line "2 × drill" leaves with subtitle "2 × drill" and no
// third line.
CardText cardText(const QStyleOptionViewItem& option, const QModelIndex& index)
{
    CardText text;
    text.title = index.data(Qt::DisplayRole).toString();
    if (hasSubtitle(index))
        text.subtitle = index.data(RecordCardDelegate::SubtitleRole).toString();
    if (showsThirdLine(index)) {
        text.thirdLine = index.data(RecordCardDelegate::ThirdLineRole).toString();
        if (text.subtitle.isEmpty())
            std::swap(text.subtitle, text.thirdLine); // the third line is drawn only under a subtitle
    }
    text.trailing = index.data(RecordCardDelegate::DueRole).toString();
    text.trailingAlert = index.data(RecordCardDelegate::OverdueRole).toBool();
    text.titleFont = titleFontOf(option.font);
    text.subtitleFont = subtitleFontOf(option.font);
    return text;
}

// Insets 16 px on each side and leaves out the bottom gap, the same area paint hands to the style,
// so measured widths match drawn ones.
QRect textArea(const QStyleOptionViewItem& option)
{
    return option.rect.adjusted(16, 0, -16, -RecordCardDelegate::gap);
}

} // namespace

QSize RecordCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Before layout the option's rect can be empty, and 320 is then the width. A two-line row, for
    // example, asks for 72 + 8 = 80 px.
    const int width = option.rect.width() > 0 ? option.rect.width() : 320;
    if (showsThirdLine(index))
        return {width, threeLineHeight + gap};
    return {width, (hasSubtitle(index) ? twoLineHeight : oneLineHeight) + gap};
}

void RecordCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    CardStyleOption card;
    card.state = option.state;
    card.direction = option.direction;
    card.rect = option.rect;
    card.palette = option.palette;
    card.fontMetrics = option.fontMetrics;
    // The card's box leaves out the gap under it and sits 1.5 px inside on every side, so its
    // outline stays within the row's rect.
    card.box = QRectF(option.rect.adjusted(0, 0, 0, -gap)).adjusted(1.5, 1.5, -1.5, -1.5);
    card.radius = radius;
    card.card.pressed = option.state & QStyle::State_Sunken;
    card.card.hovered = option.state & QStyle::State_MouseOver;
    card.card.focusOutline = keyboardFocusShown(option);
    // A row is drawn as picked only when its CheckStateRole is exactly Qt::Checked.
    card.card.picked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    card.text = cardText(option, index);
    card.textArea = textArea(option);
    AppTheme::style(option.widget).drawControl(AppStyle::CE_Card, &card, painter, option.widget);
}

// Only the heights are taken, and then dropped, since measuring is enough to load each font.
void RecordCardDelegate::loadFonts(const QFont& font)
{
    // A font's metrics load its engine.
    (void)QFontMetrics(titleFontOf(font)).height();
    (void)QFontMetrics(subtitleFontOf(font)).height();
}

void RecordCardDelegate::prepareTexts(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The cut texts are computed and dropped: the measuring at the paint's own width loads the
    // fallback fonts their scripts need.
    const CardText text = cardText(option, index);
    const int width = textArea(option).width();
    const QFontMetrics titleMetrics(text.titleFont);
    const QFontMetrics lineMetrics(text.subtitleFont);
    (void)titleMetrics.elidedText(text.title, Qt::ElideRight, width);
    for (const QString& line : {text.subtitle, text.thirdLine, text.trailing})
        (void)lineMetrics.elidedText(line, Qt::ElideRight, width);
}

bool RecordCardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const CardText text = cardText(option, index);
    const int width = textArea(option).width();
    const QFontMetrics titleMetrics(text.titleFont);
    const QFontMetrics lineMetrics(text.subtitleFont);
    // The trailing text shares the title's line, so its width plus 12 px is counted against the
    // title. With a width of 288, a 250 px title and a 30 px due text, 250 + 42 = 292 > 288 counts
    // as cut.
    const int trailing = text.trailing.isEmpty() ? 0 : lineMetrics.horizontalAdvance(text.trailing) + 12;
    const bool cut = titleMetrics.horizontalAdvance(text.title) + trailing > width
                     || lineMetrics.horizontalAdvance(text.subtitle) > width
                     || lineMetrics.horizontalAdvance(text.thirdLine) > width;
    // A card with the third line names who, what and the amounts in its tooltip too.
    if (!cut && text.thirdLine.isEmpty()) {
        // Hides any tooltip left from another card, and returns true so the base class shows none.
        QToolTip::hideText();
        return true;
    }
    // The title comes first, then each non-empty lower line, one per tooltip line.
    QStringList lines{text.title};
    for (const QString& line : {text.subtitle, text.thirdLine, text.trailing}) {
        if (!line.isEmpty())
            lines.append(line);
    }
    QToolTip::showText(event->globalPos(), plainToolTip(lines.join(QLatin1Char('\n'))), view, option.rect);
    return true;
}

} // namespace kelbrook
