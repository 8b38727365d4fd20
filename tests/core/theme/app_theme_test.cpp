/*
 * Tests the theme code in three layers. First, the seed-based ColorScheme generator is checked
 * against a published baseline and its expected tones. Next, AppTheme's fixed roles are followed
 * into a palette, a style sheet and a running application. Last come the icon font's name table,
 * loading and drawing. AppliedThemeStylesWidgets changes the application-wide palette through
 * apply, and that application is shared with every other test here. FontFileLoadsAndIconsDraw
 * needs the icon font directory it names to exist.
 */
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"

#include "colour_compare.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kelbrook {
namespace {

using test::channelDistance;
using test::hex;

// The published baseline scheme of Material 3 was generated from the seed 0xFF6750A4; the generator
// must reproduce it (within a step of the solver's rounding).
TEST(ColorSchemeTest, ReproducesTheBaselineSchemeOfItsSeed)
{
    // The second argument selects the dark scheme; both come from the same seed.
    const ColorScheme light = ColorScheme::fromSeed(0xFF6750A4, false);
    const ColorScheme dark = ColorScheme::fromSeed(0xFF6750A4, true);
    struct Case {
        const char* role;
        Argb got;
        Argb expected;
    };
    const Case cases[] = {
        {"light primary", light.primary, 0xFF6750A4},
        {"light onPrimary", light.onPrimary, 0xFFFFFFFF},
        {"light primaryContainer", light.primaryContainer, 0xFFEADDFF},
        {"light onPrimaryContainer", light.onPrimaryContainer, 0xFF21005D},
        {"light secondary", light.secondary, 0xFF625B71},
        {"light secondaryContainer", light.secondaryContainer, 0xFFE8DEF8},
        {"light tertiary", light.tertiary, 0xFF7D5260},
        {"light tertiaryContainer", light.tertiaryContainer, 0xFFFFD8E4},
        {"light surface", light.surface, 0xFFFFFBFE},
        {"light onSurface", light.onSurface, 0xFF1C1B1F},
        {"light surfaceVariant", light.surfaceVariant, 0xFFE7E0EC},
        {"light onSurfaceVariant", light.onSurfaceVariant, 0xFF49454F},
        {"light outline", light.outline, 0xFF79747E},
        {"light outlineVariant", light.outlineVariant, 0xFFCAC4D0},
        {"light inversePrimary", light.inversePrimary, 0xFFD0BCFF},
        {"dark primary", dark.primary, 0xFFD0BCFF},
        {"dark onPrimary", dark.onPrimary, 0xFF381E72},
        {"dark primaryContainer", dark.primaryContainer, 0xFF4F378B},
        {"dark secondary", dark.secondary, 0xFFCCC2DC},
        {"dark secondaryContainer", dark.secondaryContainer, 0xFF4A4458},
        {"dark tertiary", dark.tertiary, 0xFFEFB8C8},
        {"dark surface", dark.surface, 0xFF1C1B1F},
        {"dark onSurface", dark.onSurface, 0xFFE6E1E5},
        {"dark onSurfaceVariant", dark.onSurfaceVariant, 0xFFCAC4D0},
        {"dark outline", dark.outline, 0xFF938F99},
        {"dark outlineVariant", dark.outlineVariant, 0xFF49454F},
    };
    // Each role is checked on its own, so one failure names the role and prints both colours in
    // hex.
    for (const auto& c : cases)
        EXPECT_LE(channelDistance(c.got, c.expected), 2) << c.role << ": " << hex(c.got) << " vs " << hex(c.expected);
}

// Each generated role of the app's seed sits at its tone of its palette, in both brightnesses.
TEST(ColorSchemeTest, RolesOfTheSeedSitAtTheirTones)
{
    const ColorScheme light = ColorScheme::fromSeed(AppTheme::kSeed, false);
    const ColorScheme dark = ColorScheme::fromSeed(AppTheme::kSeed, true);
    // Hue of the seed in HCT, the reference each role's hue is measured from.
    const double seedHue = Hct::fromArgb(AppTheme::kSeed).hue;
    struct Case {
        const char* role;
        Argb light;
        Argb dark;
        double lightTone;
        double darkTone;
        double hueShift;
    };
    // Tones are the expected L* of each role, light then dark; hueShift moves the expected hue, so
    // tertiary is expected 60 degrees round from the seed.
    const Case cases[] = {
        {"primary", light.primary, dark.primary, 40, 80, 0},
        {"primaryContainer", light.primaryContainer, dark.primaryContainer, 90, 30, 0},
        {"onPrimaryContainer", light.onPrimaryContainer, dark.onPrimaryContainer, 10, 90, 0},
        {"secondary", light.secondary, dark.secondary, 40, 80, 0},
        {"secondaryContainer", light.secondaryContainer, dark.secondaryContainer, 90, 30, 0},
        {"tertiary", light.tertiary, dark.tertiary, 40, 80, 60},
        {"surface", light.surface, dark.surface, 99, 10, 0},
        {"onSurface", light.onSurface, dark.onSurface, 10, 90, 0},
        {"surfaceContainerLow", light.surfaceContainerLow, dark.surfaceContainerLow, 96, 10, 0},
        {"outline", light.outline, dark.outline, 50, 60, 0},
        {"outlineVariant", light.outlineVariant, dark.outlineVariant, 80, 30, 0},
        {"onPrimary", light.onPrimary, dark.onPrimary, 100, 20, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role);
        EXPECT_NEAR(lstarFromArgb(c.light), c.lightTone, 0.6);
        EXPECT_NEAR(lstarFromArgb(c.dark), c.darkTone, 0.6);
        for (Argb argb : {c.light, c.dark}) {
            const Hct hct = Hct::fromArgb(argb);
            // Hue is compared only above a chroma of 6, since the hue of a nearly grey colour says
            // little.
            if (hct.chroma > 6.0) {
                // std::remainder folds the difference into -180 to 180, so a hue of 359 against a
                // seed hue of 2 counts as 3 degrees off rather than 357.
                EXPECT_LT(std::abs(std::remainder(hct.hue - seedHue - c.hueShift, 360.0)), 6.0) << hex(argb);
            }
        }
    }
}

TEST(AppThemeTest, ExplicitRolesAndCardFills)
{
    const AppTheme light = AppTheme::light();
    const AppTheme dark = AppTheme::dark();
    EXPECT_FALSE(light.isDark());
    EXPECT_TRUE(dark.isDark());
    // These roles and the card fills are fixed values of the themes, compared exactly rather than
    // within the generator's tolerance.
    EXPECT_EQ(light.scheme().primary, 0xFF1C3F3Au);
    EXPECT_EQ(light.scheme().secondary, 0xFFB86A2Du);
    EXPECT_EQ(light.scheme().surface, 0xFFF6F1E7u);
    EXPECT_EQ(light.cardColor(), 0xFFFFFFFFu);
    EXPECT_EQ(dark.scheme().primary, 0xFF8FBFB6u);
    EXPECT_EQ(dark.scheme().secondary, 0xFFE0A36Au);
    EXPECT_EQ(dark.scheme().surface, 0xFF101614u);
    EXPECT_EQ(dark.cardColor(), 0xFF1A2421u);
    // Roles not set explicitly come from the seed's scheme of the same brightness.
    EXPECT_EQ(light.scheme().outlineVariant, ColorScheme::fromSeed(AppTheme::kSeed, false).outlineVariant);
    EXPECT_EQ(dark.scheme().outlineVariant, ColorScheme::fromSeed(AppTheme::kSeed, true).outlineVariant);
    EXPECT_EQ(dark.scheme().secondaryContainer, ColorScheme::fromSeed(AppTheme::kSeed, true).secondaryContainer);
    // Text on the surface contrasts with it in both themes.
    EXPECT_GT(lstarFromArgb(light.scheme().surface) - lstarFromArgb(light.scheme().onSurface), 70.0);
    EXPECT_GT(lstarFromArgb(dark.scheme().onSurface) - lstarFromArgb(dark.scheme().surface), 70.0);
}

TEST(AppThemeTest, PaletteAndStyleSheetCarryTheScheme)
{
    for (const AppTheme& theme : {AppTheme::light(), AppTheme::dark()}) {
        SCOPED_TRACE(theme.isDark() ? "dark" : "light");
        const ColorScheme& s = theme.scheme();
        const QPalette p = theme.palette();
        EXPECT_EQ(p.color(QPalette::Window), AppTheme::color(s.surface));
        EXPECT_EQ(p.color(QPalette::WindowText), AppTheme::color(s.onSurface));
        EXPECT_EQ(p.color(QPalette::Highlight), AppTheme::color(s.primary));
        const QString q = theme.styleSheet();
        // The card rule is matched character for character, including its 1px border and 16px
        // radius, so any change of spacing in the sheet's output fails here.
        const QString card =
            QStringLiteral("QFrame[kind=\"card\"] { background: %1; border: 1px solid %2; border-radius: 16px; }")
                .arg(AppTheme::color(theme.cardColor()).name(), AppTheme::color(s.outlineVariant).name());
        EXPECT_TRUE(q.contains(card)) << q.toStdString();
        EXPECT_TRUE(q.contains(QStringLiteral("QWidget[kind=\"titleBar\"] { background: %1; border: none; }")
                                   .arg(AppTheme::color(s.surface).name())));
    }
}

TEST(AppThemeTest, AppliedThemeStylesWidgets)
{
    // qobject_cast yields null when the running application is not a QApplication, and the test
    // then stops instead of dereferencing it.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    AppTheme::dark().apply(*app);
    EXPECT_TRUE(AppTheme::current().isDark());
    // 0xFF101614 is the dark theme's surface checked in ExplicitRolesAndCardFills, so the
    // application's Window colour follows the applied scheme.
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), AppTheme::color(0xFF101614));

    // Every kind of button is at least 48 x 48, even with a one-letter label.
    for (const char* kind : {"", "outlined", "text", "tonal"}) {
        SCOPED_TRACE(kind);
        QPushButton button(QStringLiteral("A"));
        // An empty kind leaves the property unset, which tests the plain button.
        if (*kind)
            button.setProperty(AppTheme::kKind, QString::fromLatin1(kind));
        // Polishing applies the style sheet now, so the size hints reflect its minimum sizes
        // without the button being shown.
        button.ensurePolished();
        EXPECT_GE(button.sizeHint().width(), 48);
        EXPECT_GE(button.sizeHint().height(), 48);
        EXPECT_GE(button.minimumSizeHint().height(), 48);
    }
    QToolButton tool;
    tool.setIcon(materialIcon("logout"));
    tool.ensurePolished();
    EXPECT_GE(tool.sizeHint().width(), 48);
    EXPECT_GE(tool.sizeHint().height(), 48);

    // A text field's clear button stays wholly inside the field, whatever the tool buttons' size.
    QLineEdit field;
    field.setClearButtonEnabled(true);
    field.setText(QStringLiteral("manoj"));
    field.resize(300, field.sizeHint().height());
    field.show();
    // Lets the shown field lay out its clear button before the geometry is read.
    QApplication::processEvents();
    const QList<QToolButton*> inside = field.findChildren<QToolButton*>();
    ASSERT_FALSE(inside.isEmpty());
    for (const QToolButton* clear : inside) {
        // Only visible tool buttons are checked; a hidden one has no place to keep.
        if (!clear->isVisible())
            continue;
        EXPECT_TRUE(field.rect().contains(clear->geometry()))
            << clear->geometry().x() << "," << clear->geometry().y() << " " << clear->width() << "x" << clear->height()
            << " in " << field.width() << "x" << field.height();
    }

    // Back to light for the other tests of this program.
    AppTheme::light().apply(*app);
    EXPECT_FALSE(AppTheme::current().isDark());
}

TEST(MaterialIconsTest, NamesMapToCodePoints)
{
    struct Case {
        const char* name;
        char32_t codePoint;
    };
    // Lookup is exact and case-sensitive: an empty, unknown or upper-case name gives 0, and the
    // text form is empty exactly then.
    const Case cases[] = {
        {"logout", 0xe9ba},       {"dashboard", 0xe871},
        {"settings", 0xe8b8},     {"10k", 0xe951},
        {"zoom_out_map", 0xe56b}, {"", 0},
        {"no_such_icon", 0},      {"LOGOUT", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(materialIconCodePoint(c.name), c.codePoint);
        EXPECT_EQ(materialIconText(c.name).isEmpty(), c.codePoint == 0);
    }
    EXPECT_TRUE(materialIcon("no_such_icon").isNull());
    // A surrogate and a value past U+10FFFF give no text.
    EXPECT_TRUE(materialIconText(char32_t{0xD800}).isEmpty());
    EXPECT_TRUE(materialIconText(char32_t{0x110000}).isEmpty());
}

TEST(MaterialIconsTest, FontFileLoadsAndIconsDraw)
{
    // Loading reports success as a bool: true for this directory, false for one that does not
    // exist.
    ASSERT_TRUE(loadIconFont(QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont")));
    EXPECT_FALSE(loadIconFont(QStringLiteral("/nonexistent")));
    // QFontInfo reports the family actually matched, so equality shows the loaded font is used
    // rather than a substitute.
    EXPECT_EQ(QFontInfo(iconFont(24)).family(), iconFont(24).family());
    const QFontMetrics metrics(iconFont(24));
    // The font must hold a glyph at logout's code point.
    EXPECT_TRUE(metrics.inFontUcs4(materialIconCodePoint("logout")));

    const QPixmap pm = materialIcon("logout", Qt::black).pixmap(QSize(24, 24));
    ASSERT_FALSE(pm.isNull());
    const QImage img = pm.toImage();
    // Counts pixels more than half opaque in the 24 by 24 icon.
    int inked = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) > 128)
                ++inked;
    EXPECT_GT(inked, 40);           // a glyph, not a blank or a missing-glyph box outline only
    EXPECT_LT(inked, 24 * 24 - 40); // and not a filled square
}

} // namespace
} // namespace kelbrook
