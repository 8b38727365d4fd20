/*
 * Builds the application's light and dark themes from seeded colour schemes and turns each into a
 * QPalette, the ThemeTones that no palette role holds, and a style sheet whose palette(...),
 * tone(...) and metric(...) references are written out as values. apply is the entry point: it
 * creates the AppStyle once, hands it this palette and these tones, records this theme as
 * current(), then sets the application's palette and sheet. current() falls back to the light
 * theme until a theme is applied, and style() serves a lazily made AppStyle when none is
 * installed. Hover, pressed and disabled colours are opaque blends of an overlay role over a base
 * role.
 */
#include "core/theme/app_theme.h"

#include "core/theme/app_style.h"

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QPointer>
#include <QRegularExpression>
#include <QStyle>
#include <QWidget>

#include <optional>

// The style sheet is a resource of this static library: it is registered by name before it is read.
static void loadThemeResources() { Q_INIT_RESOURCE(theme); }

namespace kelbrook {
namespace {

// Empty until apply stores a theme or current() fills it with the light one; a function-local
// static, so it is built on first use.
std::optional<AppTheme>& currentTheme()
{
    static std::optional<AppTheme> theme;
    return theme;
}

// The application's style, once a theme was applied.
QPointer<AppStyle>& installedStyle()
{
    // A QPointer becomes null if the application deletes the style, and apply then makes a new
    // one.
    static QPointer<AppStyle> style;
    return style;
}

// overlay laid over base at the given opacity, as an opaque colour (hover and pressed states).
QColor blend(Argb base, Argb overlay, double opacity)
{
    const QColor b = AppTheme::color(base), o = AppTheme::color(overlay);
    // Rounds to the nearest integer by adding 0.5 before truncation. Example: base channel 0,
    // overlay 255, opacity 0.08 gives 0 + 255 * 0.08 + 0.5 = 20.9, so 20. The inputs' alpha is
    // ignored and the result is opaque.
    auto mix = [opacity](int x, int y) { return static_cast<int>(x + (y - x) * opacity + 0.5); };
    return QColor(mix(b.red(), o.red()), mix(b.green(), o.green()), mix(b.blue(), o.blue()));
}

// Opaque colours are written as #rrggbb; the others as rgba() with the alpha as an integer from 0
// to 255.
QString css(const QColor& c)
{
    if (c.alpha() == 255)
        return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

struct RoleName {
    const char* name;
    QPalette::ColorRole role;
};

// The palette roles by the names Qt's style sheets give them.
constexpr RoleName roleNames[] = {
    {"window", QPalette::Window},
    {"window-text", QPalette::WindowText},
    {"base", QPalette::Base},
    {"alternate-base", QPalette::AlternateBase},
    {"text", QPalette::Text},
    {"placeholder-text", QPalette::PlaceholderText},
    {"button", QPalette::Button},
    {"button-text", QPalette::ButtonText},
    {"bright-text", QPalette::BrightText},
    {"light", QPalette::Light},
    {"midlight", QPalette::Midlight},
    {"mid", QPalette::Mid},
    {"dark", QPalette::Dark},
    {"shadow", QPalette::Shadow},
    {"highlight", QPalette::Highlight},
    {"highlighted-text", QPalette::HighlightedText},
    {"link", QPalette::Link},
    {"link-visited", QPalette::LinkVisited},
};

// A linear scan of roleNames reading the Active group; an unknown name gives nullopt, which makes
// styleSheet leave the reference as written.
std::optional<QString> paletteValue(const QPalette& palette, const QString& name)
{
    for (const RoleName& known : roleNames)
        if (name == QLatin1String(known.name))
            return css(palette.color(QPalette::Active, known.role));
    return std::nullopt;
}

// Like paletteValue: nullopt when ThemeTones::fromName knows no tone by that name.
std::optional<QString> toneValue(const ThemeTones& tones, const QString& name)
{
    Tone tone;
    if (!ThemeTones::fromName(name, &tone))
        return std::nullopt;
    return css(tones.color(tone));
}

// The height of a one-line field: its line (at least 14, and 1 above and below) and 10 above and
// below.
std::optional<QString> metricValue(const QString& name)
{
    if (name != QLatin1String("field-height"))
        return std::nullopt;
    // Example: a font height of 17 gives max(17, 14) + 2 = 19, then 19 + 20 = 39, so "39px"; a
    // height of 12 is raised to 14, giving 36px.
    const int fieldLine = qMax(QFontMetrics(QApplication::font()).height(), 14) + 2;
    return QString::number(fieldLine + 20) + QStringLiteral("px");
}

QString sheetSource()
{
    loadThemeResources();
    QFile file(QStringLiteral(":/kelbrook/theme/app_theme.qss"));
    // When the resource cannot be opened, the source is empty, and styleSheet then returns an
    // empty sheet.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

AppTheme AppTheme::light()
{
    // Only primary, secondary and surface are overridden; every other role, including the
    // on-colours and containers, stays as the seed's palettes made it. The second constructor
    // argument is the card fill, not a scheme role.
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

// fromRgba takes the alpha from the top 8 bits of the value.
QColor AppTheme::color(Argb argb) { return QColor::fromRgba(argb); }

const AppTheme& AppTheme::current()
{
    auto& theme = currentTheme();
    // Before any apply this stores the light theme, so later calls and the unapplied style keep it
    // until apply replaces it.
    if (!theme)
        theme = light();
    return *theme;
}

const QStyle& AppTheme::style(const QWidget* widget)
{
    // Once a theme is applied, the installed AppStyle is reached through the widget's style, or
    // the application's when widget is null.
    if (installedStyle())
        return widget ? *widget->style() : *QApplication::style();
    // Owned by the application, so that it goes before the application does.
    static QPointer<AppStyle> unapplied;
    // Made once and parented to qApp, so a QApplication must exist; the QPointer turns null if it
    // is deleted, and it is then remade.
    if (!unapplied) {
        unapplied = new AppStyle;
        unapplied->setParent(qApp);
    }
    // The theme is handed over again on each call, so this style always matches current().
    unapplied->setTheme(current().palette(), current().tones());
    return *unapplied;
}

QPalette AppTheme::palette() const
{
    const ColorScheme& s = _scheme;
    QPalette p;
    // Each role is set for all colour groups first; the Disabled overrides below must come after,
    // or they would be overwritten.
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
    // Disabled text is 38 % on-surface over surface, and the disabled Highlight 12 %: the same
    // values as the DisabledText and DisabledFill tones.
    const QColor disabled = blend(s.surface, s.onSurface, 0.38);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    p.setColor(QPalette::Disabled, QPalette::Highlight, blend(s.surface, s.onSurface, 0.12));
    return p;
}

ThemeTones AppTheme::tones() const
{
    const ColorScheme& s = _scheme;
    ThemeTones t;
    // Card comes from the card colour given to the constructor, not from a scheme role.
    t.setColor(Tone::Card, color(_cardColor));
    t.setColor(Tone::Error, color(s.error));
    t.setColor(Tone::OnError, color(s.onError));
    t.setColor(Tone::Secondary, color(s.secondary));
    t.setColor(Tone::OnSecondary, color(s.onSecondary));
    t.setColor(Tone::SecondaryContainer, color(s.secondaryContainer));
    t.setColor(Tone::OnSecondaryContainer, color(s.onSecondaryContainer));
    t.setColor(Tone::SurfaceContainer, color(s.surfaceContainer));
    t.setColor(Tone::InverseSurface, color(s.inverseSurface));
    t.setColor(Tone::OnInverseSurface, color(s.onInverseSurface));
    // Each hovered tone lays 8 % of the ink over its base, and each pressed tone 12 %.
    t.setColor(Tone::PrimaryHovered, blend(s.primary, s.onPrimary, 0.08));
    t.setColor(Tone::PrimaryPressed, blend(s.primary, s.onPrimary, 0.12));
    t.setColor(Tone::SurfacePrimaryHovered, blend(s.surface, s.primary, 0.08));
    t.setColor(Tone::SurfacePrimaryPressed, blend(s.surface, s.primary, 0.12));
    t.setColor(Tone::SecondaryContainerHovered, blend(s.secondaryContainer, s.onSecondaryContainer, 0.08));
    t.setColor(Tone::SurfaceHovered, blend(s.surface, s.onSurface, 0.08));
    t.setColor(Tone::SurfacePressed, blend(s.surface, s.onSurface, 0.12));
    t.setColor(Tone::SidebarHovered, blend(s.surfaceContainerLow, s.onSurface, 0.08));
    t.setColor(Tone::MenuHovered, blend(s.surfaceContainer, s.onSurface, 0.08));
    t.setColor(Tone::DisabledText, blend(s.surface, s.onSurface, 0.38));
    t.setColor(Tone::DisabledFill, blend(s.surface, s.onSurface, 0.12));
    return t;
}

QString AppTheme::styleSheet() const
{
    // Matches a word boundary, then a kind and a name made of lowercase letters and hyphens, such
    // as tone(secondary-container). Being static, it is compiled only once.
    static const QRegularExpression reference(QStringLiteral("\\b(palette|tone|metric)\\(([a-z-]+)\\)"));
    const QString source = sheetSource();
    const QPalette roles = palette();
    const ThemeTones extension = tones();
    QString sheet;
    sheet.reserve(source.size());
    qsizetype from = 0;
    // The text before each match is copied, then the value in place of the match. Example: "color:
    // palette(text);" becomes "color: #rrggbb;" with the palette's Text colour.
    for (auto it = reference.globalMatch(source); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString kind = match.captured(1), name = match.captured(2);
        std::optional<QString> value;
        if (kind == QLatin1String("palette"))
            value = paletteValue(roles, name);
        else if (kind == QLatin1String("tone"))
            value = toneValue(extension, name);
        else
            value = metricValue(name);
        sheet += QStringView(source).mid(from, match.capturedStart() - from);
        sheet += value ? *value : match.captured(0); // an unknown name stays, and Qt drops its declaration
        from = match.capturedEnd();
    }
    // Copies the tail after the last match, or the whole source when nothing matched.
    sheet += QStringView(source).mid(from);
    return sheet;
}

void AppTheme::apply(QApplication& app) const
{
    // The one style of the application, made once and handed each theme.
    QPointer<AppStyle>& style = installedStyle();
    // The style is created and installed only on the first apply; later applies only re-theme it.
    if (!style) {
        style = new AppStyle;
        app.setStyle(style); // the application owns it
    }
    // The style gets the theme before the palette and sheet change, so the repaints they cause
    // draw cards in the new colours.
    style->setTheme(palette(), tones());
    // Stored before the palette and sheet are set, so code that reads current() while they take
    // effect, such as the glyph icons, sees this theme.
    currentTheme() = *this;
    app.setPalette(palette());
    app.setStyleSheet(styleSheet());
}

} // namespace kelbrook
