#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QProxyStyle>
#include <QRect>
#include <QString>
#include <QStyleOption>

#include <array>
#include <cstddef>

namespace kelbrook {

// The theme's colours that no QPalette role holds: the style's extension of the palette. The style
// sheet names them as tone(<name>) beside its palette(<role>) references, and the style draws cards
// with them.
enum class Tone : std::size_t {
    Card,                      // the fill of cards
    Error,                     // error text, an overdue date, an alert badge
    OnError,                   // text on the error colour
    Secondary,                 // a count badge
    OnSecondary,               // text on the secondary colour
    SecondaryContainer,        // a picked card, a chosen row or segment
    OnSecondaryContainer,      // text on the secondary container
    SurfaceContainer,          // the bottom bar, menus, drop-down lists
    InverseSurface,            // tooltips
    OnInverseSurface,          // text of tooltips
    PrimaryHovered,            // a filled button under the mouse
    PrimaryPressed,            // a filled button held down
    SurfacePrimaryHovered,     // an outlined or text button under the mouse
    SurfacePrimaryPressed,     // an outlined or text button held down
    SecondaryContainerHovered, // a tonal button under the mouse
    SurfaceHovered,            // a tool button under the mouse
    SurfacePressed,            // a tool button held down
    SidebarHovered,            // a sidebar row or bottom-bar item under the mouse
    MenuHovered,               // a menu's row under the mouse
    DisabledText,              // the text of a disabled control
    DisabledFill,              // the fill or border of a disabled control
};
inline constexpr std::size_t toneCount = static_cast<std::size_t>(Tone::DisabledFill) + 1;

class ThemeTones {
public:
    QColor color(Tone tone) const { return _colors[static_cast<std::size_t>(tone)]; }
    void setColor(Tone tone, const QColor& color) { _colors[static_cast<std::size_t>(tone)] = color; }
    // The tone a style sheet names ("card", "secondary-container", ...), or none (false).
    static bool fromName(const QString& name, Tone* tone);

private:
    std::array<QColor, toneCount> _colors;
};

// How a card is drawn at this moment.
struct CardState {
    bool pressed = false;
    bool hovered = false;
    bool picked = false;       // a chosen card: the secondary container's colours
    bool focusOutline = false; // a card inside a list view, current while the keyboard moves the focus
};

// The text of a card: the title alone, vertically centred, or the title over a muted subtitle and
// an optional muted third line (2 px apart, the block centred), and an optional trailing text at
// the right of the title's line (muted, or in the error colour) that the title gives way to. Each
// line is cut with an ellipsis to the area's width.
struct CardText {
    QString title;
    QString subtitle;
    QString thirdLine;          // a third line, shown only under a subtitle
    QString trailing;           // a short text at the right of the title's line (a due date)
    bool trailingAlert = false; // drawn in the error colour (overdue)
    QFont titleFont;
    QFont subtitleFont;
};

// What the style needs to draw a card (AppStyle::PE_CardPanel for the fill and outline alone,
// AppStyle::CE_Card for the whole card): its rounded box, its state, and for the whole card its text
// in textArea and the material icons (by name) centred in iconRect and chevronRect when not empty.
class CardStyleOption : public QStyleOption {
public:
    enum StyleOptionType { Type = SO_CustomBase + 0x4B1 };
    enum StyleOptionVersion { Version = 1 };

    CardStyleOption() : QStyleOption(Version, Type) {}

    QRectF box;
    qreal radius = 16;
    CardState card;
    CardText text;
    QRect textArea;
    QString icon;
    QRect iconRect;
    QRect chevronRect;
};

// The focus ring around a control (QStyle::CE_FocusFrame): a 2-px rounded outline just inside rect.
class FocusRingStyleOption : public QStyleOption {
public:
    enum StyleOptionType { Type = SO_CustomBase + 0x4B2 };
    enum StyleOptionVersion { Version = 1 };

    FocusRingStyleOption() : QStyleOption(Version, Type) {}

    qreal radius = 8;
};

// The application's one style: Fusion, with the cards, the focus ring and the check box drawn from
// the theme's palette and tones. AppTheme::apply installs it once and hands it each theme.
// - PE_CardPanel: a card's fill and outline (CardStyleOption), made once per size and look into a
//   cached pixmap and then copied, rather than stroked for each card of each frame. The fill is the
//   card tone (the secondary container when picked), tinted towards its ink while hovered (6 %) or
//   pressed (12 %); the outline is 1 px in the palette's Mid, or 3 px in its Highlight for
//   focusOutline.
// - CE_Card: the panel, the leading icon and chevron in the muted ink (PlaceholderText), and the
//   text in Text and PlaceholderText (the secondary container's ink when picked).
// - CE_FocusFrame: the ring (FocusRingStyleOption) in the palette's Highlight.
// - CE_CheckBox: an 18-px box outlined in PlaceholderText, filled with Highlight and a check mark in
//   HighlightedText when checked (Mid throughout when disabled), and the label in WindowText; the
//   whole row takes the click.
class AppStyle : public QProxyStyle {
    Q_OBJECT

public:
    static constexpr PrimitiveElement PE_CardPanel = PrimitiveElement(PE_CustomBase + 0x4B1);
    static constexpr ControlElement CE_Card = ControlElement(CE_CustomBase + 0x4B1);

    AppStyle();

    void setTheme(const QPalette& palette, const ThemeTones& tones);
    const QPalette& themePalette() const { return _palette; }
    const ThemeTones& tones() const { return _tones; }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget = nullptr) const override;

private:
    QColor role(QPalette::ColorRole role) const { return _palette.color(QPalette::Active, role); }
    void drawCardPanel(const CardStyleOption& card, QPainter* painter) const;
    void drawCard(const CardStyleOption& card, QPainter* painter) const;
    void drawCardText(const CardStyleOption& card, QPainter* painter) const;
    void drawFocusRing(const FocusRingStyleOption& ring, QPainter* painter) const;
    void drawCheckBox(const QStyleOptionButton& box, QPainter* painter) const;

    QPalette _palette;
    ThemeTones _tones;
};

} // namespace kelbrook
