#include "core/panels/page_navigator.h"
#include "core/session/gate_controller.h"
#include "core/sync/store_providers.h"
#include "features/dashboard/dashboard_screen.h"
#include "support/loopback_server.h"
#include "support/ui/signed_in_shop.h"
#include "support/ui/ui_driver.h"

#include <QTest>

#include <optional>

#include <gtest/gtest.h>

namespace kelbrook {
namespace {

using test::control;

ShopLogin login(std::string userName)
{
    return ShopLogin{"token-a", "refresh-a", std::move(userName), {{"1", "Sharma Tools"}}, {}};
}

// The count the dashboard shows for a daily report, and the greeting for a user's name, against a
// service that answers "/reports/daily" with the report.
TEST(DashboardCountTest, ShowsTheWholeCountOrADashAndGreetsByName)
{
    struct Case {
        const char* report;
        const char* count;
    };
    const Case cases[] = {
        {R"({"figures":{"rental_count":7}})", "7"},
        {R"({"figures":{"rental_count":0}})", "0"},
        {R"({"figures":{"rental_count":3.7}})", "3"},
        {R"({"figures":{"rental_count":-2.9}})", "-2"},
        {R"({"figures":{"rental_count":1e300}})", "9223372036854775807"},
        {R"({"figures":{"rental_count":null}})", "\u2014"},
        {R"({"figures":{"rental_count":"5"}})", "\u2014"},
        {R"({"figures":{}})", "\u2014"},
        {R"({"figures":[1]})", "\u2014"},
        {R"({"date":"2026-12-15"})", "\u2014"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        test::LoopbackServer server;
        server.respond({200, std::string(R"({"data":)") + c.report + "}"});
        auto container = test::makeTestContainer(server.baseUrl());
        container->notifier(gateProvider).open(login(c.count[0] == '7' ? "" : "Priya Kulkarni"));
        DashboardScreen screen(*container);
        test::showWindow(screen, {800, 700});
        ASSERT_TRUE(test::waitUntil([&] { return control(screen, "today_rental_count").exists(); }));
        EXPECT_EQ(control(screen, "today_rental_count").text(), QString::fromUtf8(c.count));
        EXPECT_EQ(server.lastRequest().target, "/api/v1/reports/daily");
        EXPECT_EQ(control(screen, "greeting").text(),
                  c.count[0] == '7' ? QStringLiteral("Today at the counter") : QStringLiteral("Hello, Priya Kulkarni"));
    }
}

class DashboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        screen = new DashboardScreen(shop.container());
        navigator.setHome(screen);
        test::showWindow(navigator, {1000, 700});
    }

    test::SignedInShop shop;
    PageNavigator navigator;
    DashboardScreen* screen = nullptr;
};

TEST_F(DashboardTest, TheQuickActionsOpenTheirPagesAndNameTheirShortcuts)
{
    ASSERT_TRUE(test::waitUntil([&] { return control(navigator, "today_rental_count").exists(); }));
    EXPECT_EQ(control(navigator, "today_rental_count").text(), "11"); // the seeded rentals that are out
    EXPECT_EQ(control(navigator, "greeting").text(), "Hello, Priya Kulkarni");
    struct Case {
        const char* key;
        const char* label;
        const char* shortcut;
        const char* title;
    };
    const Case cases[] = {
        {"quick_rent_out", "Rent out", "Ctrl+O", "Rent out"},
        {"quick_rent_in", "Rent in", "Ctrl+I", "Rent in"},
        {"quick_scan", "Scan QR", "F2", "Scan QR"},
        {"quick_new_customer", "New customer", "Ctrl+N", "New customer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(control(navigator, c.key).text(), c.label);
        EXPECT_EQ(control(navigator, c.key).toolTip(), QStringLiteral("%1 (%2)").arg(c.label, c.shortcut));
        control(navigator, c.key).click();
        EXPECT_EQ(navigator.depth(), 1);
        EXPECT_EQ(control(navigator, "page_title").text(), c.title);
        navigator.pop();
        ASSERT_TRUE(test::waitUntil([&] { return control(navigator, c.key).exists(); }));
    }
}

TEST(DashboardFailureTest, TheActionsStayUsableWhileTheReportLoadsOrFails)
{
    test::SignedInShop shop;
    shop.service().setFaults({.fail = true});
    PageNavigator navigator;
    navigator.setHome(new DashboardScreen(shop.container()));
    test::showWindow(navigator, {1000, 700});
    // The spinner stays through the automatic re-runs, then the error with "Retry" takes the card's place.
    ASSERT_TRUE(test::waitUntil([&] { return shop.scheduler().pendingCount() > 0; }));
    EXPECT_TRUE(control(navigator, "loading").exists());
    EXPECT_TRUE(control(navigator, "quick_rent_out").isEnabled());
    EXPECT_TRUE(control(navigator, "quick_new_customer").isEnabled());
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(test::waitUntil([&] { return shop.scheduler().pendingCount() > 0; })) << i;
        shop.scheduler().runNext();
    }
    ASSERT_TRUE(test::waitUntil([&] { return control(navigator, "retry").exists(); }));
    EXPECT_TRUE(control(navigator, "quick_rent_in").isEnabled());
    EXPECT_FALSE(control(navigator, "today_rental_count").exists());
    EXPECT_EQ(control(navigator, "greeting").text(), "Hello, Priya Kulkarni");

    shop.service().setFaults({});
    control(navigator, "retry").click();
    ASSERT_TRUE(test::waitUntil([&] { return control(navigator, "today_rental_count").exists(); }));
    EXPECT_EQ(control(navigator, "today_rental_count").text(), "11"); // the seeded rentals that are out
}

TEST_F(DashboardTest, TheActionsWrapWithEightBetweenButtonsAndRows)
{
    const auto geometry = [&](const char* key) {
        QWidget* w = control(navigator, key).widget();
        return QRect(w->mapTo(&navigator, QPoint(0, 0)), w->size());
    };
    const QRect out = geometry("quick_rent_out");
    const QRect in = geometry("quick_rent_in");
    EXPECT_EQ(in.top(), out.top());
    EXPECT_EQ(in.left() - out.right() - 1, 8);

    test::resizeWindow(navigator, {300, 700});
    EXPECT_EQ(test::keysWithPrefix(navigator, "quick_"),
              (QStringList{"quick_rent_out", "quick_rent_in", "quick_scan", "quick_new_customer"}));
    // Rows 8 apart, each starting at the left edge, nothing past the right edge.
    const QRect first = geometry("quick_rent_out");
    std::optional<QRect> nextRow;
    for (const char* key : {"quick_rent_in", "quick_scan", "quick_new_customer"}) {
        const QRect r = geometry(key);
        EXPECT_LE(r.right(), navigator.width()) << key;
        if (r.top() > first.top() && !nextRow)
            nextRow = r;
    }
    ASSERT_TRUE(nextRow.has_value());
    EXPECT_EQ(nextRow->left(), first.left());
    EXPECT_EQ(nextRow->top() - first.bottom() - 1, 8);
}

} // namespace
} // namespace kelbrook
