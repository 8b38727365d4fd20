#include "core/theme/app_style.h"
#include "core/theme/app_theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTest>

namespace kelbrook {
namespace {

QString sheetSource()
{
    (void)AppTheme::light().styleSheet(); // registers the resource
    QFile file(QStringLiteral(":/kelbrook/theme/app_theme.qss"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    return QString::fromUtf8(file.readAll());
}

// The sheet writes no colour of its own, and every name it uses is a role or a tone: a misspelt name
// would leave its declaration for Qt to drop without a word.
TEST(AppStyleSheet, NamesEveryColourAndEveryNameIsKnown)
{
    const QString source = sheetSource();
    ASSERT_FALSE(source.isEmpty());
    EXPECT_FALSE(source.contains(QRegularExpression(QStringLiteral("#[0-9a-fA-F]{3,8}\\b|rgba?\\("))));
    EXPECT_TRUE(source.contains(QStringLiteral("palette(")));
    EXPECT_TRUE(source.contains(QStringLiteral("tone(")));
    for (const AppTheme& theme : {AppTheme::light(), AppTheme::dark()}) {
        SCOPED_TRACE(theme.isDark() ? "dark" : "light");
        QString sheet = theme.styleSheet();
        sheet.remove(QRegularExpression(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption));
        for (const char* left : {"palette(", "tone(", "metric("})
            EXPECT_FALSE(sheet.contains(QLatin1String(left))) << left;
    }
}

// Roles and tones are written out as the theme's colours, in both themes.
TEST(AppStyleSheet, WritesOutRolesAndTonesOfTheTheme)
{
    for (const AppTheme& theme : {AppTheme::light(), AppTheme::dark()}) {
        SCOPED_TRACE(theme.isDark() ? "dark" : "light");
        const ColorScheme& s = theme.scheme();
        const QString sheet = theme.styleSheet();
        const auto name = [](Argb c) { return AppTheme::color(c).name(); };
        EXPECT_TRUE(sheet.contains(QStringLiteral("QToolTip { background: %1; color: %2;")
                                       .arg(name(s.inverseSurface), name(s.onInverseSurface))));
        EXPECT_TRUE(
            sheet.contains(QStringLiteral("QLabel[kind=\"badge\"][alert=\"true\"] { background: %1; color: %2; }")
                               .arg(name(s.error), name(s.onError))));
        EXPECT_TRUE(sheet.contains(
            QStringLiteral("QFrame#record_details_sheet { background: %1;").arg(name(s.surfaceContainerLow))));
        EXPECT_TRUE(sheet.contains(QRegularExpression(QStringLiteral("min-height: \\d+px; }"))));
    }
}

struct BoxCase {
    const char* name;
    bool dark;
    bool checked;
    bool enabled;
};

// The check box is the style's: its box, fill and label take the theme's palette, and the whole row
// (box and label) takes the click.
TEST(AppStyleCheckBox, DrawnFromThePaletteAndTheWholeRowClicks)
{
    const BoxCase cases[] = {
        {"light, checked", false, true, true},     {"light, unchecked", false, false, true},
        {"dark, checked", true, true, true},       {"dark, unchecked", true, false, true},
        {"disabled, checked", false, true, false}, {"disabled, unchecked", true, false, false},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        const AppTheme theme = c.dark ? AppTheme::dark() : AppTheme::light();
        theme.apply(*qApp);
        const QPalette palette = theme.palette();
        QCheckBox box(QStringLiteral("Deposit received"));
        box.setChecked(c.checked);
        box.setEnabled(c.enabled);
        box.resize(box.sizeHint());
        EXPECT_GE(box.height(), 40);
        const QImage shot = box.grab().toImage();
        const int top = (box.height() - 18) / 2;
        // Just inside the box's corner: the fill when checked, the outline when not.
        const QColor edge = shot.pixelColor(1 + 1, top + 9);
        const QColor inside = shot.pixelColor(1 + 4, top + 4);
        const QColor accent = palette.color(c.enabled ? QPalette::Highlight : QPalette::Mid);
        const QColor ink = palette.color(c.enabled ? QPalette::PlaceholderText : QPalette::Mid);
        if (c.checked) {
            EXPECT_EQ(inside, accent) << inside.name().toStdString();
        } else {
            EXPECT_EQ(edge, ink) << edge.name().toStdString();
            EXPECT_EQ(inside, palette.color(QPalette::Window)) << inside.name().toStdString();
        }
        // The label is drawn in the text colour (Mid when disabled).
        const QColor text = palette.color(c.enabled ? QPalette::WindowText : QPalette::Mid);
        bool inked = false;
        for (int x = 30; x < shot.width() && !inked; ++x)
            for (int y = 0; y < shot.height() && !inked; ++y)
                inked = shot.pixelColor(x, y) == text;
        EXPECT_TRUE(inked);
        if (c.enabled) {
            box.show();
            QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(box.width() - 4, box.height() / 2));
            EXPECT_EQ(box.isChecked(), !c.checked);
        }
    }
    AppTheme::light().apply(*qApp);
}

} // namespace
} // namespace kelbrook
