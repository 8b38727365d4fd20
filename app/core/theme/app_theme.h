#pragma once

#include "core/theme/app_style.h"
#include "core/theme/color_scheme.h"

#include <QColor>
#include <QPalette>
#include <QString>

class QApplication;
class QStyle;
class QWidget;

namespace kelbrook {

// The application's two themes. Each is a colour scheme generated from the seed colour (see
// ColorScheme::fromSeed) with a few roles set explicitly, turned into a QPalette, the tones that no
// palette role holds (ThemeTones, the style's extension of the palette), and the one style sheet
// (the resource app_theme.qss, which names its colours as palette(<role>) and tone(<name>)). The
// application's style (AppStyle) draws cards, the focus ring and the check box from the palette and
// the tones; the sheet styles everything else.
//
// How screens use it:
// - Colours: read roles from `AppTheme::current().scheme()` (convert with `AppTheme::color`); never
//   hard-code a colour. `current()` is the theme last applied with `apply`.
// - Widget kinds: the style sheet styles widgets by the dynamic property "kind" (kKind). Set it
//   before the widget is first shown (or re-polish the widget afterwards):
//     QFrame        kind=card       flat card: radius 16, outline-variant border, card fill
//     QWidget       kind=titleBar   flat title bar in the surface colour, on-surface text
//     QLabel        kind=title      the title bar's text; kind=headline, kind=subtitle, kind=caption,
//                                   kind=error (error-coloured text), kind=icon (an icon-font glyph)
//     QPushButton   (no kind)       filled button (primary); kind=outlined, kind=text, kind=tonal
//     QToolButton   (no kind)       flat icon button, 48 x 48
//     QWidget       kind=sidebar    the sidebar's background (surface container low)
//     QAbstractButton kind=railItem sidebar row, radius 12; checked = selected (secondary container)
//     QAbstractButton kind=navItem  bottom-bar item; checked = selected (secondary container)
//     QWidget       kind=navBar     the bottom bar's background
//     QLabel        kind=badge      a count on a sidebar row or bottom-bar item; property alert=true
//                                   for the error colours
//   Every button is at least 48 x 48 logical pixels; line edits, combo boxes and spin boxes have an
//   outlined border; the page background is the scheme's surface.
class AppTheme {
public:
    static constexpr Argb kSeed = 0xFF1C3F3A;
    static constexpr const char* kKind = "kind";

    static AppTheme light();
    static AppTheme dark();

    const ColorScheme& scheme() const { return _scheme; }
    bool isDark() const { return _scheme.dark; }
    // Fill of cards: white in the light theme, 0xFF1A2421 in the dark one.
    Argb cardColor() const { return _cardColor; }

    QPalette palette() const;
    // The colours of the theme that no palette role holds.
    ThemeTones tones() const;
    // The style sheet resource with each palette(<role>), tone(<name>) and metric(field-height)
    // written out for this theme.
    QString styleSheet() const;

    // Makes this the application's theme: the application's style (made once, over Fusion) given
    // this palette and these tones, the palette and the style sheet, and the value of current().
    void apply(QApplication& app) const;

    static const AppTheme& current();
    // The style that draws the application's own elements (AppStyle's cards and focus ring) for
    // widget, which may be null: the widget's (or the application's) style once a theme was applied,
    // else a style of the current theme made on first use, so that a program that applies no theme
    // still draws them in the theme's colours.
    static const QStyle& style(const QWidget* widget);
    static QColor color(Argb argb);

private:
    AppTheme(ColorScheme scheme, Argb cardColor) : _scheme(scheme), _cardColor(cardColor) {}

    ColorScheme _scheme;
    Argb _cardColor;
};

} // namespace kelbrook
