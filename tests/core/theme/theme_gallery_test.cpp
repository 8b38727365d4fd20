// The sign-in screen as the root shows it, in both themes at a wide and a narrow width: the page
// takes the theme's surface colour, and the pictures are kept in <test folder>/screenshots for
// looking at.

#include "kelbrook_app.h"

#include "core/session/gate_controller.h"
#include "core/theme/app_theme.h"

#include <gtest/gtest.h>

#include "core/theme/material_icons.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelbrook {
namespace {

// Each case builds a fresh ProviderContainer and sets its theme mode before KelbrookApp is
// constructed from it, so the root starts in that mode. The window is then shown, grabbed, saved
// and sampled at two corners. Afterwards the application is left with the light theme applied,
// whichever mode the last case used.
TEST(ThemeGalleryTest, SignInScreenTakesEachThemeAtBothWidths)
{
    // mkpath also creates missing parents and does nothing if the folder already exists; its
    // result is not checked, so a failed save only loses the picture.
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    // The expected surface is kept as ARGB and turned into a QColor through AppTheme::color, the
    // same conversion the assertions use.
    struct Case {
        ThemeMode mode;
        int width;
        Argb surface;
    };
    // Both widths of a mode expect the same surface, since the page background is not meant to
    // depend on width.
    const Case cases[] = {
        {ThemeMode::light, 1280, 0xFFF6F1E7},
        {ThemeMode::light, 800, 0xFFF6F1E7},
        {ThemeMode::dark, 1280, 0xFF101614},
        {ThemeMode::dark, 800, 0xFF101614},
    };
    for (const auto& c : cases) {
        const bool dark = c.mode == ThemeMode::dark;
        // Labels any failure with the case, for example "dark 800".
        SCOPED_TRACE(std::string(dark ? "dark " : "light ") + std::to_string(c.width));
        ProviderContainer container;
        container.notifier(themeModeProvider).setState(c.mode);
        KelbrookApp root(container);
        // The 720 height fixes the second sample at y 717, three pixels above the bottom; at width
        // 1280 the point is (1277, 717).
        root.resize(c.width, 720);
        root.show();
        // If the window is never exposed, the test stops here rather than grabbing an unpainted
        // window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
        // A short wait lets pending paint events run before the grab.
        QTest::qWait(20);
        const QImage shot = root.grab().toImage();
        // The first arg fills %1 and %2, the second fills %3, giving names such as
        // sign_in_dark_800.png.
        shot.save(QStringLiteral("%1/sign_in_%2_%3.png")
                      .arg(folder, dark ? QStringLiteral("dark") : QStringLiteral("light"))
                      .arg(c.width));
        // The corners are page background.
        for (QPoint p : {QPoint(2, 2), QPoint(c.width - 3, 717)})
            EXPECT_EQ(shot.pixelColor(p).rgb(), AppTheme::color(c.surface).rgb()) << p.x() << "," << p.y();
    }
    AppTheme::light().apply(*qobject_cast<QApplication*>(QCoreApplication::instance()));
}

// Every widget kind of the style sheet, drawn in both themes: the card is filled with the card colour
// inside its outline-variant border, a filled button with the primary colour, a selected sidebar row
// with the secondary container.
TEST(ThemeGalleryTest, WidgetKindsDrawInTheSchemeColours)
{
    // apply takes a QApplication, so the core instance is cast to one.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    // Loaded once, ahead of every materialIcon call in the loop.
    loadIconFont(QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont"));
    // The theme is applied to the whole application before the page is built, so its style sheet
    // rules, keyed on the kKind property, reach each widget.
    for (const AppTheme& theme : {AppTheme::light(), AppTheme::dark()}) {
        SCOPED_TRACE(theme.isDark() ? "dark" : "light");
        theme.apply(*app);
        const ColorScheme& s = theme.scheme();
        QWidget page;
        // Without auto-fill the page would not paint its palette background behind the children.
        page.setAutoFillBackground(true);
        auto* row = new QHBoxLayout(&page);
        auto* sidebar = new QWidget;
        sidebar->setProperty(AppTheme::kKind, QStringLiteral("sidebar"));
        // Lets this plain QWidget paint the background the style sheet gives its kind.
        sidebar->setAttribute(Qt::WA_StyledBackground);
        sidebar->setFixedWidth(232);
        auto* rail = new QVBoxLayout(sidebar);
        // Only the first rail item is checked: once selected is set, the test inside the loop
        // fails for the later names.
        QPushButton* selected = nullptr;
        for (const char* name : {"dashboard", "receipt_long", "settings"}) {
            auto* item = new QPushButton(materialIcon(name), QString::fromLatin1(name));
            item->setProperty(AppTheme::kKind, QStringLiteral("railItem"));
            item->setCheckable(true);
            if (!selected) {
                item->setChecked(true);
                selected = item;
            }
            rail->addWidget(item);
        }
        rail->addStretch();
        row->addWidget(sidebar);

        auto* column = new QVBoxLayout;
        auto* bar = new QWidget;
        bar->setProperty(AppTheme::kKind, QStringLiteral("titleBar"));
        bar->setAttribute(Qt::WA_StyledBackground);
        auto* barRow = new QHBoxLayout(bar);
        auto* title = new QLabel(QStringLiteral("Sharma Tools"));
        title->setProperty(AppTheme::kKind, QStringLiteral("title"));
        auto* signOut = new QToolButton;
        signOut->setIcon(materialIcon("logout"));
        // The icon is 24 pixels, so the 48-pixel minimum checked below must come from the style,
        // not from the icon.
        signOut->setIconSize(QSize(24, 24));
        barRow->addWidget(title, 1);
        barRow->addWidget(signOut);
        column->addWidget(bar);

        // The outline-variant border is sampled on row 0 and the card fill on row 6, just inside
        // it.
        auto* card = new QFrame;
        card->setProperty(AppTheme::kKind, QStringLiteral("card"));
        card->setFixedSize(420, 300);
        auto* cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(24, 24, 24, 24);
        auto* field = new QLineEdit;
        field->setPlaceholderText(QStringLiteral("Email or mobile"));
        cardColumn->addWidget(field);
        auto* combo = new QComboBox;
        combo->addItems({QStringLiteral("Cash"), QStringLiteral("UPI")});
        cardColumn->addWidget(combo);
        cardColumn->addWidget(new QCheckBox(QStringLiteral("Deposit taken")));
        auto* error = new QLabel(QStringLiteral("The shop could not be reached."));
        error->setProperty(AppTheme::kKind, QStringLiteral("error"));
        cardColumn->addWidget(error);
        auto* buttons = new QHBoxLayout;
        // The filled button has no kind property, so it takes the style sheet's default
        // push-button rule.
        auto* filled = new QPushButton(QStringLiteral("Sign in"));
        buttons->addWidget(filled);
        for (const char* kind : {"outlined", "text", "tonal"}) {
            auto* b = new QPushButton(QString::fromLatin1(kind));
            b->setProperty(AppTheme::kKind, QString::fromLatin1(kind));
            buttons->addWidget(b);
        }
        cardColumn->addLayout(buttons);
        column->addWidget(card);
        column->addStretch();
        row->addLayout(column, 1);

        page.resize(900, 480);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        QTest::qWait(20);
        const QImage shot = page.grab().toImage();
        shot.save(QStringLiteral("%1/widget_kinds_%2.png")
                      .arg(folder, theme.isDark() ? QStringLiteral("dark") : QStringLiteral("light")));

        // Maps a widget-local point into page coordinates and reads that pixel from the page grab.
        auto at = [&](QWidget* w, QPoint local) { return shot.pixelColor(w->mapTo(&page, local)).rgb(); };
        EXPECT_EQ(at(card, QPoint(card->width() / 2, 6)), AppTheme::color(theme.cardColor()).rgb());
        EXPECT_EQ(at(card, QPoint(card->width() / 2, 0)), AppTheme::color(s.outlineVariant).rgb());
        EXPECT_EQ(at(filled, QPoint(filled->width() / 2, 3)), AppTheme::color(s.primary).rgb());
        // Sampled 8 pixels in from the right end at mid height, away from the icon and label at
        // the left.
        EXPECT_EQ(at(selected, QPoint(selected->width() - 8, selected->height() / 2)),
                  AppTheme::color(s.secondaryContainer).rgb());
        // Sampled near the bottom of the sidebar, in the stretch below the rail items.
        EXPECT_EQ(at(sidebar, QPoint(4, sidebar->height() - 4)), AppTheme::color(s.surfaceContainerLow).rgb());
        EXPECT_EQ(at(bar, QPoint(2, 2)), AppTheme::color(s.surface).rgb());
        // Touch targets must be at least 48 pixels tall, and the icon-only sign-out button also 48
        // wide.
        EXPECT_GE(filled->height(), 48);
        EXPECT_GE(signOut->height(), 48);
        EXPECT_GE(signOut->width(), 48);
    }
    // Returns the application to the light theme after the dark pass.
    AppTheme::light().apply(*app);
}

} // namespace
} // namespace kelbrook
