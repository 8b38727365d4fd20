// The keyboard in the real window of a signed-in shop: a handheld scanner's code opens the scan page
// with the code looked up, from anywhere a text field does not have the focus, and the quick actions'
// keys open their pages from every page of the shop frame.

#include "core/navigation/shop_destination.h"
#include "core/panels/page_navigator.h"
#include "features/dashboard/dashboard_screen.h"
#include "features/scan/scan_screen.h"
#include "features/shell/shop_shell.h"
#include "kelbrook_app.h"
#include "support/ui/signed_in_shop.h"
#include "support/ui/ui_driver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

namespace kelbrook {
namespace {

using test::control;

void pressShortcutOf(QKeyCombination keys) { test::pressKey(keys.key(), keys.keyboardModifiers()); }

// Sends the code and Enter to the focused control as a scanner types them: 6 ms apart.
void scan(const QString& code, unsigned long start)
{
    unsigned long time = start;
    const auto press = [&](int key, const QString& text) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        event.setTimestamp(time += 6);
        QApplication::sendEvent(QApplication::focusWidget(), &event);
    };
    for (const QChar c : code)
        press(c.toUpper().unicode(), QString(c));
    press(Qt::Key_Return, QStringLiteral("\r"));
}

TEST(ShopScannerTest, AScanAnywhereInTheFrameOpensTheScanPageWithItsCode)
{
    test::SignedInShop shop;
    KelbrookApp app(shop.container());
    test::showWindow(app, {1280, 800});
    PageNavigator& navigator = *app.navigator();
    ASSERT_TRUE(test::waitForControl(navigator, "rail_customers"));
    control(navigator, "rail_customers").widget()->setFocus(Qt::TabFocusReason);

    scan("EQ-PN-0001", 10000);
    ASSERT_EQ(navigator.depth(), 1);
    auto* page = qobject_cast<ScanScreen*>(navigator.currentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(control(navigator, "scan_query").text(), "EQ-PN-0001");
    ASSERT_TRUE(test::waitUntil([&] { return control(navigator, "record_2001").exists(); }));
    EXPECT_EQ(shop.container().read(destinationProvider), ShopDestination::dashboard); // nothing else moved

    // With the query field focused the scanner types into it, replacing the code looked up before;
    // Enter there looks the new one up.
    ASSERT_TRUE(control(navigator, "scan_query").hasFocus());
    scan("EQ-PN-0002", 20000);
    EXPECT_EQ(navigator.depth(), 1);
    EXPECT_EQ(control(navigator, "scan_query").text(), "EQ-PN-0002");
    ASSERT_TRUE(test::waitUntil([&] { return control(navigator, "record_2002").exists(); }));
}

TEST(ShopScannerTest, ACodeScannedAtADropDownLeavesItsChoiceAlone)
{
    test::SignedInShop shop;
    shop.container().notifier(destinationProvider).setState(ShopDestination::ask);
    KelbrookApp app(shop.container());
    test::showWindow(app, {1280, 800});
    PageNavigator& navigator = *app.navigator();
    ASSERT_TRUE(test::waitForControl(navigator, "ask_tool"));
    const QString tool = control(navigator, "ask_tool").text();
    control(navigator, "ask_tool").widget()->setFocus(Qt::TabFocusReason);

    scan("RN-PN-1012", 10000);
    ASSERT_EQ(navigator.depth(), 1);
    EXPECT_EQ(control(navigator, "scan_query").text(), "RN-PN-1012");
    navigator.pop();
    ASSERT_TRUE(test::waitForControl(navigator, "ask_tool"));
    EXPECT_EQ(control(navigator, "ask_tool").text(), tool);
}

TEST(ShopScannerTest, ACodeScannedOverTheHandoffFormTicksNothingAndLooksForItsMachinesRental)
{
    test::SignedInShop shop;
    KelbrookApp app(shop.container());
    test::showWindow(app, {1280, 800});
    PageNavigator& navigator = *app.navigator();
    ASSERT_TRUE(test::waitForControl(navigator, "rail_customers"));
    pressShortcutOf(Qt::CTRL | Qt::Key_O);
    ASSERT_TRUE(test::waitUntil([&] { return !test::keysWithPrefix(navigator, "handoff_30").isEmpty(); }));
    control(navigator, test::keysWithPrefix(navigator, "handoff_30").first()).click();
    ASSERT_TRUE(test::waitForControl(navigator, "deposit_received"));
    control(navigator, "deposit_received").widget()->setFocus(Qt::TabFocusReason);

    // A code of no machine with a ready rental: the page says so and stays; its space ticked nothing.
    scan("WX 12345", 10000);
    ASSERT_TRUE(test::waitForControl(navigator, "handoff_scan"));
    EXPECT_EQ(control(navigator, "handoff_scan").text(), "No rental of WX 12345 is ready to rent out.");
    EXPECT_EQ(navigator.depth(), 1);
    auto* box = qobject_cast<QAbstractButton*>(control(navigator, "deposit_received").widget());
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isChecked());

    // A machine's code: its rental is picked.
    scan("EQ-PN-0002", 20000);
    ASSERT_TRUE(test::waitUntil([&] { return control(navigator, "handoff_3002").isChecked(); }));
    EXPECT_EQ(navigator.depth(), 1);
    EXPECT_FALSE(box->isChecked());
}

// The key of each quick action and the title of the page it opens.
struct QuickKey {
    QuickAction action;
    const char* title;
};
const QuickKey quickKeys[] = {
    {QuickAction::rentOut, "Rent out"},
    {QuickAction::rentIn, "Rent in"},
    {QuickAction::scan, "Scan QR"},
    {QuickAction::newCustomer, "New customer"},
};

void pressShortcut(QuickAction action)
{
    const QKeyCombination keys = quickActionShortcut(action)[0];
    test::pressKey(keys.key(), keys.keyboardModifiers());
}

TEST(ShopKeysTest, TheQuickActionsKeysOpenTheirPagesFromEveryPageOfTheFrame)
{
    test::SignedInShop shop;
    KelbrookApp app(shop.container());
    test::showWindow(app, {1280, 800});
    PageNavigator& navigator = *app.navigator();
    struct Page {
        ShopDestination destination;
        const char* focus; // the control that has the focus when the key comes
    };
    const Page pages[] = {
        {ShopDestination::dashboard, "quick_rent_out"},
        {ShopDestination::customers, "record_1001"},
        {ShopDestination::rentals, "rail_rentals"},
        {ShopDestination::reports, "rail_reports"},
        {ShopDestination::ask, "ask_query"},
        {ShopDestination::settings, "rail_settings"},
    };
    for (const Page& page : pages) {
        SCOPED_TRACE(std::string(page.destination.name()));
        shop.container().notifier(destinationProvider).setState(page.destination);
        for (const QuickKey& key : quickKeys) {
            SCOPED_TRACE(key.title);
            ASSERT_TRUE(test::waitForControl(navigator, page.focus));
            control(navigator, page.focus).widget()->setFocus(Qt::TabFocusReason); // a list: its view
            pressShortcut(key.action);
            ASSERT_EQ(navigator.depth(), 1);
            EXPECT_EQ(control(navigator, "page_title").text(), key.title);
            // While a pushed page is open the keys sleep: nothing is stacked on a half-done task.
            pressShortcut(QuickAction::newCustomer);
            pressShortcut(QuickAction::rentOut);
            EXPECT_EQ(navigator.depth(), 1);
            navigator.pop();
            ASSERT_EQ(navigator.depth(), 0);
        }
    }
}

TEST(ShopKeysTest, CtrlFFiltersAListAndADetailsSheetPutsTheKeysToSleep)
{
    test::SignedInShop shop;
    shop.container().notifier(destinationProvider).setState(ShopDestination::customers);
    KelbrookApp app(shop.container());
    test::showWindow(app, {1280, 800});
    PageNavigator& navigator = *app.navigator();
    ASSERT_TRUE(test::waitForControl(navigator, "record_1001"));
    control(navigator, "rail_customers").widget()->setFocus(Qt::TabFocusReason);

    test::pressKey(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(test::waitForControl(navigator, "record_filter"));
    EXPECT_EQ(navigator.depth(), 0);
    EXPECT_TRUE(control(navigator, "record_filter").hasFocus());
    pressShortcut(QuickAction::scan); // from inside the filter field
    ASSERT_EQ(navigator.depth(), 1);
    EXPECT_EQ(control(navigator, "page_title").text(), "Scan QR");
    navigator.pop();

    // The details sheet over the frame holds the focus: the keys wait until it is closed.
    ASSERT_TRUE(test::waitForControl(navigator, "record_1001"));
    control(navigator, "record_1001").click();
    ASSERT_TRUE(test::waitForControl(app, "details_title"));
    pressShortcut(QuickAction::newCustomer);
    EXPECT_EQ(navigator.depth(), 0);
    test::pressKey(Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return !control(app, "details_title").exists(); }));
    pressShortcut(QuickAction::newCustomer);
    EXPECT_EQ(navigator.depth(), 1);
}

} // namespace
} // namespace kelbrook
