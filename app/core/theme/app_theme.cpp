#include "core/theme/app_theme.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleFactory>

#include <optional>

namespace kelbrook {
namespace {

std::optional<AppTheme>& currentTheme()
{
    static std::optional<AppTheme> theme;
    return theme;
}

// overlay laid over base at the given opacity, as an opaque colour (hover and pressed states).
QColor blend(Argb base, Argb overlay, double opacity)
{
    const QColor b = AppTheme::color(base), o = AppTheme::color(overlay);
    auto mix = [opacity](int x, int y) { return static_cast<int>(x + (y - x) * opacity + 0.5); };
    return QColor(mix(b.red(), o.red()), mix(b.green(), o.green()), mix(b.blue(), o.blue()));
}

QString css(const QColor& c)
{
    if (c.alpha() == 255)
        return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QString css(Argb argb) { return css(AppTheme::color(argb)); }

} // namespace

AppTheme AppTheme::light()
{
    ColorScheme s = ColorScheme::fromSeed(kSeed, false);
    s.primary = 0xFF1C3F3A;
    s.secondary = 0xFFB86A2D;
    s.surface = 0xFFF6F1E7;
    return AppTheme(s, 0xFFFFFFFF);
}

AppTheme AppTheme::dark()
{
    ColorScheme s = ColorScheme::fromSeed(kSeed, true);
    s.primary = 0xFF8FBFB6;
    s.secondary = 0xFFE0A36A;
    s.surface = 0xFF101614;
    return AppTheme(s, 0xFF1A2421);
}

QColor AppTheme::color(Argb argb) { return QColor::fromRgba(argb); }

const AppTheme& AppTheme::current()
{
    auto& theme = currentTheme();
    if (!theme)
        theme = light();
    return *theme;
}

QPalette AppTheme::palette() const
{
    const ColorScheme& s = _scheme;
    QPalette p;
    auto set = [&p](QPalette::ColorRole role, const QColor& c) { p.setColor(QPalette::All, role, c); };
    set(QPalette::Window, color(s.surface));
    set(QPalette::WindowText, color(s.onSurface));
    set(QPalette::Base, color(s.surface));
    set(QPalette::AlternateBase, color(s.surfaceContainerLow));
    set(QPalette::Text, color(s.onSurface));
    set(QPalette::PlaceholderText, color(s.onSurfaceVariant));
    set(QPalette::Button, color(s.surfaceContainerLow));
    set(QPalette::ButtonText, color(s.onSurface));
    set(QPalette::BrightText, color(s.onError));
    set(QPalette::Light, color(s.surfaceContainerHighest));
    set(QPalette::Midlight, color(s.surfaceContainerHigh));
    set(QPalette::Mid, color(s.outlineVariant));
    set(QPalette::Dark, color(s.outline));
    set(QPalette::Shadow, color(s.shadow));
    set(QPalette::Highlight, color(s.primary));
    set(QPalette::HighlightedText, color(s.onPrimary));
    set(QPalette::Link, color(s.primary));
    set(QPalette::LinkVisited, color(s.tertiary));
    set(QPalette::ToolTipBase, color(s.inverseSurface));
    set(QPalette::ToolTipText, color(s.onInverseSurface));
    const QColor disabled = blend(s.surface, s.onSurface, 0.38);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    p.setColor(QPalette::Disabled, QPalette::Highlight, blend(s.surface, s.onSurface, 0.12));
    return p;
}

QString AppTheme::styleSheet() const
{
    const ColorScheme& s = _scheme;
    const QString disabledText = css(blend(s.surface, s.onSurface, 0.38));
    const QString disabledFill = css(blend(s.surface, s.onSurface, 0.12));
    QString q;
    q += QStringLiteral("QMainWindow, QDialog { background: %1; }\n"
                        "QWidget[kind=\"titleBar\"] { background: %1; border: none; }\n"
                        "QLabel[kind=\"title\"] { color: %2; font-size: 22px; }\n"
                        "QLabel[kind=\"headline\"] { color: %2; font-size: 24px; }\n"
                        "QLabel[kind=\"subtitle\"] { color: %3; }\n"
                        "QLabel[kind=\"caption\"] { color: %3; font-size: 12px; }\n"
                        "QLabel[kind=\"error\"] { color: %4; }\n")
             .arg(css(s.surface), css(s.onSurface), css(s.onSurfaceVariant), css(s.error));
    q += QStringLiteral("QFrame[kind=\"card\"] { background: %1; border: 1px solid %2; border-radius: 16px; }\n")
             .arg(css(_cardColor), css(s.outlineVariant));
    // Buttons: filled by default, then the other kinds.
    q += QStringLiteral("QPushButton { min-width: 48px; min-height: 48px; padding: 0 24px; border: none;"
                        " border-radius: 24px; background: %1; color: %2; font-weight: 600; }\n"
                        "QPushButton:hover { background: %3; }\n"
                        "QPushButton:pressed { background: %4; }\n"
                        "QPushButton:disabled { background: %5; color: %6; }\n")
             .arg(css(s.primary), css(s.onPrimary), css(blend(s.primary, s.onPrimary, 0.08)),
                  css(blend(s.primary, s.onPrimary, 0.12)), disabledFill, disabledText);
    q += QStringLiteral(
             "QPushButton[kind=\"outlined\"] { background: transparent; color: %1; border: 1px solid %2; }\n"
             "QPushButton[kind=\"outlined\"]:hover, QPushButton[kind=\"text\"]:hover { background: %3; }\n"
             "QPushButton[kind=\"outlined\"]:pressed, QPushButton[kind=\"text\"]:pressed { background: %4; }\n"
             "QPushButton[kind=\"outlined\"]:disabled { background: transparent; color: %5; border-color: %6; }\n"
             "QPushButton[kind=\"text\"] { background: transparent; color: %1; padding: 0 12px; }\n"
             "QPushButton[kind=\"text\"]:disabled { background: transparent; color: %5; }\n"
             "QPushButton[kind=\"tonal\"] { background: %7; color: %8; }\n"
             "QPushButton[kind=\"tonal\"]:hover { background: %9; }\n")
             .arg(css(s.primary), css(s.outline), css(blend(s.surface, s.primary, 0.08)),
                  css(blend(s.surface, s.primary, 0.12)), disabledText, disabledFill, css(s.secondaryContainer),
                  css(s.onSecondaryContainer), css(blend(s.secondaryContainer, s.onSecondaryContainer, 0.08)));
    // The focus ring is drawn by the app (FocusRing), for keyboard focus only, not by the style.
    q += QStringLiteral("QPushButton, QToolButton { outline: none; }\n");
    q += QStringLiteral("QToolButton { min-width: 48px; min-height: 48px; border: none; border-radius: 24px;"
                        " background: transparent; color: %1; }\n"
                        "QToolButton:hover { background: %2; }\n"
                        "QToolButton:pressed { background: %3; }\n"
                        "QToolButton:disabled { color: %4; }\n")
             .arg(css(s.onSurfaceVariant), css(blend(s.surface, s.onSurface, 0.08)),
                  css(blend(s.surface, s.onSurface, 0.12)), disabledText);
    // A text field's clear button is a tool button too, but it lives inside the field: it keeps the
    // field's own small size instead of the touch size above.
    q += QStringLiteral("QLineEdit QToolButton, QLineEdit QToolButton:hover, QLineEdit QToolButton:pressed"
                        " { min-width: 0px; min-height: 0px; padding: 0px; border: none; border-radius: 0px;"
                        " background: transparent; }\n");
    // Outlined text fields.
    const QString fields =
        QStringLiteral("QLineEdit, QComboBox, QSpinBox, QDoubleSpinBox, QDateEdit, QPlainTextEdit, QTextEdit");
    q += QStringLiteral("%1 { border: 1px solid %2; border-radius: 4px; padding: 10px 12px; background: transparent;"
                        " color: %3; selection-background-color: %4; selection-color: %5; }\n")
             .arg(fields, css(s.outline), css(s.onSurface), css(s.primary), css(s.onPrimary));
    q += QStringLiteral(
             "QLineEdit:focus, QComboBox:focus, QSpinBox:focus, QDoubleSpinBox:focus, QDateEdit:focus,"
             " QPlainTextEdit:focus, QTextEdit:focus { border: 2px solid %1; padding: 9px 11px; }\n"
             "QLineEdit:disabled, QComboBox:disabled, QSpinBox:disabled, QDoubleSpinBox:disabled,"
             " QDateEdit:disabled, QPlainTextEdit:disabled, QTextEdit:disabled { color: %2; border-color: %3; }\n"
             "QComboBox QAbstractItemView { background: %4; color: %5; border: none;"
             " selection-background-color: %6; selection-color: %7; }\n")
             .arg(css(s.primary), disabledText, disabledFill, css(s.surfaceContainer), css(s.onSurface),
                  css(s.secondaryContainer), css(s.onSecondaryContainer));
    // A drop-down takes its height from min-height rather than from padding above and below: the
    // popup list loses the drop-down's vertical padding from its own height, which cut its last row.
    // The height is a text field's: its line (at least 14, and 1 above and below) and 10 above and below.
    const int fieldLine = qMax(QFontMetrics(QApplication::font()).height(), 14) + 2;
    q += QStringLiteral("QComboBox, QComboBox:focus, QComboBox:disabled { padding-top: 0; padding-bottom: 0;"
                        " min-height: %1px; }\n")
             .arg(fieldLine + 20);
    // Navigation: sidebar rows and bottom-bar items (after the button rules so that they win).
    q += QStringLiteral(
             "QWidget[kind=\"sidebar\"] { background: %1; }\n"
             "QWidget[kind=\"navBar\"] { background: %2; }\n"
             "QAbstractButton[kind=\"railItem\"] { text-align: left; padding: 0 16px; min-height: 48px;"
             " border: none; border-radius: 12px; background: transparent; color: %3; font-weight: 500; }\n"
             "QAbstractButton[kind=\"navItem\"] { padding: 4px; min-height: 56px; border: none;"
             " border-radius: 16px; background: transparent; color: %3; font-weight: 500; }\n"
             "QAbstractButton[kind=\"railItem\"]:hover, QAbstractButton[kind=\"navItem\"]:hover { background: %4; }\n"
             "QAbstractButton[kind=\"railItem\"]:checked, QAbstractButton[kind=\"navItem\"]:checked"
             " { background: %5; color: %6; }\n")
             .arg(css(s.surfaceContainerLow), css(s.surfaceContainer), css(s.onSurfaceVariant),
                  css(blend(s.surfaceContainerLow, s.onSurface, 0.08)), css(s.secondaryContainer),
                  css(s.onSecondaryContainer));
    q += QStringLiteral(
             "QScrollArea { background: transparent; border: none; }\n"
             "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }\n"
             "QScrollBar:horizontal { background: transparent; height: 8px; margin: 2px; }\n"
             "QScrollBar::handle { background: %6; border-radius: 2px; }\n"
             "QScrollBar::handle:vertical { min-height: 32px; }\n"
             "QScrollBar::handle:horizontal { min-width: 32px; }\n"
             "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }\n"
             "QScrollBar::add-page, QScrollBar::sub-page { background: none; }\n"
             "QListView, QTreeView, QTableView { background: transparent; border: none; color: %1; }\n"
             "QToolTip { background: %2; color: %3; border: none; padding: 4px 8px; }\n"
             "QMenu { background: %4; color: %1; border: none; }\n"
             "QMenu::item { padding: 8px 16px; }\n"
             "QMenu::item:selected { background: %5; }\n")
             .arg(css(s.onSurface), css(s.inverseSurface), css(s.onInverseSurface), css(s.surfaceContainer),
                  css(blend(s.surfaceContainer, s.onSurface, 0.08)), css(s.outline));
    return q;
}

void AppTheme::apply(QApplication& app) const
{
    static bool styled = false;
    if (!styled) {
        if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
            app.setStyle(fusion);
        styled = true;
    }
    currentTheme() = *this;
    app.setPalette(palette());
    app.setStyleSheet(styleSheet());
}

} // namespace kelbrook
