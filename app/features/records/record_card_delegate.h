#pragma once

#include <QStyledItemDelegate>

namespace kelbrook {

// Draws each row of a list as a card: the title (Qt::DisplayRole) on one line and, when the row has
// one, the subtitle (SubtitleRole) on a second line in the muted colour, both cut with an ellipsis. A
// card of one line is lower than one of two; a gap separates the cards. A RecordListView whose
// records name who and what they are about (rentals) draws every card three lines high, with those
// names and the labelled amounts (ThirdLineRole) on the last line; a card whose text is cut, or that has the
// third line, shows it whole as its tooltip. The current card shows the
// focus ring while the window's focus moved by keyboard. RecordListView's rows, and any other model
// that gives the two roles (the drafts on the rentals screen, with ShowsThirdLineRole for a third line), are
// drawn with it.
class RecordCardDelegate : public QStyledItemDelegate {
public:
    static constexpr int SubtitleRole = Qt::UserRole + 0x4B2;    // QString
    static constexpr int HasSubtitleRole = Qt::UserRole + 0x4B1; // bool, asked for every row's size
    static constexpr int ThirdLineRole = Qt::UserRole + 0x4B3;   // QString, a third line (RecordListView)
    // bool: the card is three lines high, ThirdLineRole on the last (for models other than
    // RecordListView's; the same for every row of a list, so that its cards have one height).
    static constexpr int ShowsThirdLineRole = Qt::UserRole + 0x4B4;
    static constexpr int DueRole = Qt::UserRole + 0x4B5;     // QString, "Due 18 Dec 2026", at the title's right
    static constexpr int OverdueRole = Qt::UserRole + 0x4B6; // bool: the due line in the error colour

    static constexpr int oneLineHeight = 56;
    static constexpr int twoLineHeight = 72;
    static constexpr int threeLineHeight = 92;
    static constexpr int gap = 8;
    static constexpr int radius = 12;

    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Does ahead of a row's first paint what that paint would otherwise begin with: loads the fonts
    // of the card's lines, and the fallback fonts of the scripts its texts are written in, by
    // measuring its texts once (the card's own cut, nothing drawn). The paint then only draws.
    void prepareTexts(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    // Loads the fonts of the card's lines for a view of this font, ahead of its first card.
    static void loadFonts(const QFont& font);
    // A card whose text is cut shows all of it as its tooltip.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

} // namespace kelbrook
