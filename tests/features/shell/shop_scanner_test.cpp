// A handheld scanner in the shop frame: its code opens the scan page with the code looked up, from
// anywhere a text field does not have the focus.

#include "core/navigation/shop_destination.h"
#include "core/panels/page_navigator.h"
#include "features/scan/scan_screen.h"
#include "features/shell/shop_shell.h"
#include "kelbrook_app.h"
#include "support/ui/signed_in_shop.h"
#include "support/ui/ui_driver.h"

#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

namespace kelbrook {
namespace {

using test::control;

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

    // With the query field focused the scanner types into it; Enter there looks the code up.
    ASSERT_TRUE(control(navigator, "scan_query").hasFocus());
    control(navigator, "scan_query").type("");
    scan("EQ-PN-0002", 20000);
    EXPECT_EQ(navigator.depth(), 1);
    EXPECT_EQ(control(navigator, "scan_query").text(), "EQ-PN-0002");
    ASSERT_TRUE(test::waitUntil([&] { return control(navigator, "record_2002").exists(); }));
}

} // namespace
} // namespace kelbrook
