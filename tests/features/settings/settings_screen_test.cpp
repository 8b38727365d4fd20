/*
 * Tests the settings page: the System, Light and Dark segments, which show and set the theme mode
 * provider; their keyboard handling; and the shop details card built from the shop record. checked
 * reads a segment's state by key, and shopLines collects the detail card's label texts. One test
 * drives the full app, while the others show SettingsScreen alone.
 */
#include "core/navigation/shop_destination.h"
#include "core/session/gate_controller.h"
#include "core/sync/store_providers.h"
#include "features/settings/settings_screen.h"
#include "kelbrook_app.h"
#include "support/loopback_server.h"
#include "support/ui/signed_in_shop.h"
#include "support/ui/ui_driver.h"

#include <QAbstractButton>
#include <QLabel>

#include <gtest/gtest.h>

namespace kelbrook {
namespace {

using test::control;

bool checked(QWidget& root, const QString& key)
{
    // False when the key has no widget or the widget is not a button.
    auto* button = qobject_cast<QAbstractButton*>(control(root, key).widget());
    return button && button->isChecked();
}

QStringList shopLines(QWidget& root)
{
    QStringList lines;
    // An empty list when the card is not shown; otherwise the label texts in the order
    // findChildren gives them.
    if (QWidget* card = control(root, "shop_details").widget())
        for (QLabel* label : card->findChildren<QLabel*>())
            lines << label->text();
    return lines;
}

// Inside the real root: the chosen segment follows the theme mode, and choosing one restyles the
// whole app at once.
TEST(SettingsScreenTest, TheAppearanceSegmentsFollowAndSetTheThemeModeOfTheWholeApp)
{
    test::SignedInShop shop;
    // Set before KelbrookApp is built, so the app opens straight on settings.
    shop.container().notifier(destinationProvider).setState(ShopDestination::settings);
    // Starts from a known light mode; the mode is set back to light at the end so the app-wide
    // styling is not left dark.
    shop.container().notifier(themeModeProvider).setState(ThemeMode::light);
    KelbrookApp app(shop.container());
    test::showWindow(app, {1280, 800});
    ASSERT_TRUE(test::waitUntil([&] { return control(app, "theme_light").exists(); }));
    EXPECT_EQ(control(app, "theme_system").text(), "System");
    EXPECT_TRUE(checked(app, "theme_light"));
    EXPECT_FALSE(checked(app, "theme_dark"));
    EXPECT_FALSE(app.darkThemeApplied());

    control(app, "theme_dark").click();
    // The click writes the provider at once; the applied style follows later, hence the wait.
    EXPECT_EQ(shop.container().read(themeModeProvider), ThemeMode::dark);
    ASSERT_TRUE(test::waitUntil([&] { return app.darkThemeApplied(); }));
    EXPECT_TRUE(checked(app, "theme_dark"));
    EXPECT_FALSE(checked(app, "theme_light"));

    control(app, "theme_dark").click(); // the chosen segment cannot be unchosen
    EXPECT_TRUE(checked(app, "theme_dark"));

    // A change made outside the page moves the checked segment too.
    shop.container().notifier(themeModeProvider).setState(ThemeMode::system);
    ASSERT_TRUE(test::waitUntil([&] { return checked(app, "theme_system"); }));
    EXPECT_FALSE(checked(app, "theme_dark"));

    // The shop's record as detail lines: no id, money as rupees.
    ASSERT_TRUE(test::waitUntil([&] { return control(app, "shop_details").exists(); }));
    const QStringList lines = shopLines(app);
    EXPECT_TRUE(lines.contains("Name: Sharma Tools & Equipment Rentals")) << lines.join("\n").toStdString();
    // No line starts with "Id:", since the id is left out.
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith("Id:"); }));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const QString& l) { return l.startsWith("Minimum Deposit: \u20B9"); }));
    shop.container().notifier(themeModeProvider).setState(ThemeMode::light);
}

TEST(SettingsScreenTest, TheKeyboardMovesAlongTheSegmentsAndSpaceChooses)
{
    // A bare container with no session, where the theme mode starts as system.
    ProviderContainer container;
    SettingsScreen screen(container);
    test::showWindow(screen, {800, 700});
    EXPECT_TRUE(checked(screen, "theme_system"));
    // Tab lands on the chosen segment, the arrows move focus without choosing, and Space chooses
    // the focused segment.
    test::pressKey(Qt::Key_Tab);
    EXPECT_TRUE(control(screen, "theme_system").hasFocus());
    test::pressKey(Qt::Key_Right);
    test::pressKey(Qt::Key_Right);
    EXPECT_TRUE(control(screen, "theme_dark").hasFocus());
    test::pressKey(Qt::Key_Space);
    EXPECT_EQ(container.read(themeModeProvider), ThemeMode::dark);
    test::pressKey(Qt::Key_Left);
    test::pressKey(Qt::Key_Space);
    EXPECT_EQ(container.read(themeModeProvider), ThemeMode::light);
    EXPECT_TRUE(checked(screen, "theme_light"));
}

TEST(SettingsScreenTest, AnEmptyShopObjectShowsTheEmptyTextUnderShop)
{
    test::LoopbackServer server;
    // The shop object is empty, which the page shows as the empty state.
    server.respond({200, R"({"data":{}})"});
    auto container = test::makeTestContainer(server.baseUrl());
    container->notifier(gateProvider).open(ShopLogin{"token-a", "refresh-a", "Priya", {{"1", "Sharma Tools"}}, {}});
    SettingsScreen screen(*container);
    test::showWindow(screen, {800, 700});
    ASSERT_TRUE(test::waitUntil([&] { return control(screen, "empty_state").exists(); }));
    EXPECT_EQ(control(screen, "empty_state").text(), "Nothing here yet.");
    EXPECT_EQ(server.lastRequest().target, "/api/v1/shop");
    // The theme segments stay usable when the shop record is empty.
    EXPECT_TRUE(control(screen, "theme_dark").isEnabled());
}

} // namespace
} // namespace kelbrook
