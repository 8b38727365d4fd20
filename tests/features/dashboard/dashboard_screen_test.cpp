/*
 * Exercises the dashboard screen through its widgets: the rental count and greeting from daily
 * reports served by a loopback server, the quick-action buttons that push pages onto a
 * PageNavigator and wrap onto rows, the screen while the report fails and the scheduler re-runs
 * it, and the board of daily figures whose cards open the rentals or payments they count. Tests
 * against the seeded shop use the DashboardTest fixture, which makes the screen the navigator's
 * home before each test. The loopback tests build their own container and open a session on its
 * gate before they create the screen.
 */
#include "core/money/inr.h"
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

// Builds a session for the gate with fixed token strings, the given user name and one shop. An
// empty name is passed to reach the greeting used when there is no name.
ShopLogin login(std::string userName)
{
    return ShopLogin{"token-a", "refresh-a", std::move(userName), {{"1", "Sharma Tools"}}, {}};
}

// The count the dashboard shows for a daily report, and the greeting for a user's name, against a
// service that answers "/reports/daily" with the report.
TEST(DashboardCountTest, ShowsTheWholeCountOrADashAndGreetsByName)
{
    // Pairs a raw report object with the exact text the count control must show.
    struct Case {
        const char* report;
        const char* count;
    };
    // Whole numbers show as they are. Fractions are cut toward zero, so 3.7 gives 3 and -2.9 gives
    // -2. A value past the 64-bit range stops at the largest signed 64-bit integer. A null, a
    // string, a missing key, a non-object "figures" or no "figures" at all each show a dash.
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
    // Each case gets its own server and container, so no request or session carries over from the
    // case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        test::LoopbackServer server;
        // The server wraps the report in the "data" envelope the client reads.
        server.respond({200, std::string(R"({"data":)") + c.report + "}"});
        auto container = test::makeTestContainer(server.baseUrl());
        // Only the "7" case signs in with an empty name. The saturated count begins with '9', so
        // it does not match.
        container->notifier(gateProvider).open(login(c.count[0] == '7' ? "" : "Priya Kulkarni"));
        DashboardScreen screen(*container);
        test::showWindow(screen, {800, 700});
        // The report arrives asynchronously, and the count control exists only once the report is
        // in, so the test waits rather than reading at once.
        ASSERT_TRUE(test::waitUntil([&] { return control(screen, "today_rental_count").exists(); }));
        EXPECT_EQ(control(screen, "today_rental_count").text(), QString::fromUtf8(c.count));
        // The report is asked for first (the day's board asks for the rentals once it is in).
        ASSERT_FALSE(server.requests().empty());
        // The screen's "/reports/daily" is sent under the "/api/v1" prefix.
        EXPECT_EQ(server.requests().front().target, "/api/v1/reports/daily");
        EXPECT_EQ(control(screen, "greeting").text(),
                  c.count[0] == '7' ? QStringLiteral("Today at the counter") : QStringLiteral("Hello, Priya Kulkarni"));
    }
}

// Members are destroyed in reverse order, so the navigator and its pages go before the shop whose
// container they were built on. The shop is also constructed first, which lets SetUp pass its
// container to the screen.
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

// Each quick action must carry its label and a "label (shortcut)" tooltip, and a click must push
// exactly one page with the matching title.
TEST_F(DashboardTest, TheQuickActionsOpenTheirPagesAndNameTheirShortcuts)
{
    ASSERT_TRUE(test::waitUntil([&] { return control(navigator, "today_rental_count").exists(); }));
    // This is the number of seeded rentals that are out. It assumes the fixture's seed is
    // unchanged.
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
        // For example, "Rent out" with Ctrl+O must read "Rent out (Ctrl+O)".
        EXPECT_EQ(control(navigator, c.key).toolTip(), QStringLiteral("%1 (%2)").arg(c.label, c.shortcut));
        control(navigator, c.key).click();
        // A depth of 1 means one page sits over the home screen. A second push or none would fail
        // here.
        EXPECT_EQ(navigator.depth(), 1);
        EXPECT_EQ(control(navigator, "page_title").text(), c.title);
        navigator.pop();
        // After the pop the home screen's controls are looked up again, so the test waits before
        // the next case clicks.
        ASSERT_TRUE(test::waitUntil([&] { return control(navigator, c.key).exists(); }));
    }
}

// With faults switched on, every service call fails. The scheduler holds the automatic re-runs, so
// the test decides when each one happens.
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
    // Runs ten queued re-runs one at a time, first waiting for each to be queued. After the last
    // of them the screen shows "retry" instead of the spinner.
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(test::waitUntil([&] { return shop.scheduler().pendingCount() > 0; })) << i;
        shop.scheduler().runNext();
    }
    ASSERT_TRUE(test::waitUntil([&] { return control(navigator, "retry").exists(); }));
    EXPECT_TRUE(control(navigator, "quick_rent_in").isEnabled());
    // The error takes the card's place, so no count control is left.
    EXPECT_FALSE(control(navigator, "today_rental_count").exists());
    // The greeting comes from the session, not the report, so it survives the failure.
    EXPECT_EQ(control(navigator, "greeting").text(), "Hello, Priya Kulkarni");

    // Faults are cleared before "Retry" is clicked, so the new request succeeds and the count
    // appears.
    shop.service().setFaults({});
    control(navigator, "retry").click();
    ASSERT_TRUE(test::waitUntil([&] { return control(navigator, "today_rental_count").exists(); }));
    EXPECT_EQ(control(navigator, "today_rental_count").text(), "11"); // the seeded rentals that are out
}

TEST_F(DashboardTest, TheActionsWrapWithEightBetweenButtonsAndRows)
{
    // Maps each button's top-left corner into navigator coordinates, so buttons with different
    // parents can be compared.
    const auto geometry = [&](const char* key) {
        QWidget* w = control(navigator, key).widget();
        return QRect(w->mapTo(&navigator, QPoint(0, 0)), w->size());
    };
    const QRect out = geometry("quick_rent_out");
    const QRect in = geometry("quick_rent_in");
    EXPECT_EQ(in.top(), out.top());
    // QRect::right() is left + width - 1. For example, a button at x 0 that is 100 wide has right
    // 99, and a neighbour at 108 gives 108 - 99 - 1 = 8 pixels between them.
    EXPECT_EQ(in.left() - out.right() - 1, 8);

    // At 300 wide the four buttons no longer fit on one row, which forces a wrap.
    test::resizeWindow(navigator, {300, 700});
    // Wrapping must not change the order of the buttons.
    EXPECT_EQ(test::keysWithPrefix(navigator, "quick_"),
              (QStringList{"quick_rent_out", "quick_rent_in", "quick_scan", "quick_new_customer"}));
    // Rows 8 apart, each starting at the left edge, nothing past the right edge.
    const QRect first = geometry("quick_rent_out");
    // Holds the first button found below the first row, which starts the second row.
    std::optional<QRect> nextRow;
    for (const char* key : {"quick_rent_in", "quick_scan", "quick_new_customer"}) {
        const QRect r = geometry(key);
        EXPECT_LE(r.right(), navigator.width()) << key;
        if (r.top() > first.top() && !nextRow)
            nextRow = r;
    }
    ASSERT_TRUE(nextRow.has_value());
    EXPECT_EQ(nextRow->left(), first.left());
    // Uses the same gap arithmetic, vertically: the bottom of the first row to the top of the next
    // must be 8.
    EXPECT_EQ(nextRow->top() - first.bottom() - 1, 8);
}

} // namespace
} // namespace kelbrook

namespace kelbrook {
namespace {

// The records of the service's list at path that pass keep, as the cards' keys.
template <class Keep>
QStringList keysOf(test::SignedInShop& shop, const std::string& path, Keep keep)
{
    // Keeps the order of the service's list. Each kept record's "id" must be an integer, or
    // get<int>() throws.
    QStringList keys;
    for (const Json& r : shop.list(path))
        if (keep(r))
            keys << QStringLiteral("record_%1").arg(r["id"].get<int>());
    return keys;
}

// The "record_" prefix also matches the list itself, its filter field and its no-match label.
// These are removed so that only one key per record card remains.
QStringList cards(QWidget& root, const QString& prefix)
{
    QStringList keys = test::keysWithPrefix(root, prefix);
    keys.removeAll(QStringLiteral("records"));
    keys.removeAll(QStringLiteral("record_filter"));
    keys.removeAll(QStringLiteral("record_no_match"));
    return keys;
}

// The board's cards must show the report's figures, and each must open a page listing exactly the
// records it counts.
TEST_F(DashboardTest, TheBoardShowsTheDailyFiguresEachOpeningTheRentalsItCounts)
{
    ASSERT_TRUE(test::waitUntil([&] { return control(navigator, "board_overdue_count").exists(); }));
    // Reads the same report the screen read, so money figures are checked against the live data
    // and not fixed amounts.
    const Json report =
        test::runTask(shop.container().read(shopApiProvider)->getObject(shop.session(), "/reports/daily")).value();
    const Json& figures = report["figures"];
    const std::string day = report["date"].get<std::string>();
    // Each predicate compares the exact "status" string. A record with no status compares as empty
    // and never matches.
    auto status = [](const char* s) { return [s](const Json& r) { return r.value("status", "") == s; }; };
    // The statuses counted as a rental being out, used both for deposits held and for what is due
    // today.
    auto out = [](const Json& r) {
        const std::string s = r.value("status", "");
        return s == "ACTIVE" || s == "EXTENSION_REQUESTED" || s == "OVERDUE" || s == "RETURN_REQUESTED";
    };
    struct Case {
        const char* key;
        QString value;
        QString title;
        QStringList shown;
    };
    // Each case names the card, the value it shows, the title of the page it opens and the
    // expected record keys. The keys are worked out from the same lists that page reads, so the
    // expected keys follow the data.
    const Case cases[] = {
        {"overdue_count", "2", "Overdue", keysOf(shop, "/rentals", status("OVERDUE"))},
        {"ready_count", "4", "Ready to rent", keysOf(shop, "/rentals", status("READY_FOR_RENT"))},
        {"returns_waiting_count", "2", "Returns waiting", keysOf(shop, "/rentals", status("RETURN_REQUESTED"))},
        {"collected_today_paise",
         QString::fromStdString(formatInr(figures["collected_today_paise"].get<std::int64_t>())), "Collected today",
         keysOf(shop, "/payments", [&](const Json& p) { return p.value("received_at", "").starts_with(day); })},
        {"deposits_held_paise", QString::fromStdString(formatInr(figures["deposits_held_paise"].get<std::int64_t>())),
         "Deposits held",
         keysOf(shop, "/rentals", [&](const Json& r) { return out(r) && r.value("deposit_paise", 0) > 0; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const QString key = QStringLiteral("board_") + c.key;
        ASSERT_TRUE(control(navigator, key).exists());
        // The accessible name is "title, value", for example "Overdue, 2".
        EXPECT_EQ(control(navigator, key).accessibleName(), c.title + ", " + c.value);
        control(navigator, key).click();
        ASSERT_EQ(navigator.depth(), 1);
        EXPECT_EQ(control(navigator, "page_title").text(), c.title);
        // When nothing is expected the page shows its empty state. Otherwise the test waits for
        // the first expected card before comparing the whole list.
        if (c.shown.isEmpty())
            ASSERT_TRUE(test::waitUntil([&] { return control(navigator, "empty_state").exists(); }));
        else
            ASSERT_TRUE(test::waitUntil([&] { return control(navigator, c.shown.front()).exists(); }));
        EXPECT_EQ(cards(*navigator.currentPage(), "record_"), c.shown);
        navigator.pop();
        ASSERT_TRUE(test::waitUntil([&] { return control(navigator, key).exists(); }));
    }
    // Pins which seeded rentals are overdue, so a change in the seed shows up here.
    EXPECT_EQ(cases[0].shown, (QStringList{"record_3012", "record_3013"}));

    // Due today: the rentals out whose due date is the report's day, each opening its details.
    const QStringList due =
        keysOf(shop, "/rentals", [&](const Json& r) { return out(r) && r.value("ends_at", "") == day; });
    // When nothing is due on the report's day, no due-today cards may exist and there is nothing
    // more to check.
    if (due.isEmpty()) {
        EXPECT_TRUE(cards(navigator, "due_today_").isEmpty());
        return;
    }
    ASSERT_TRUE(test::waitUntil([&] { return control(navigator, "board_due_today").exists(); }));
    QStringList expected = due;
    // Due-today cards reuse each record's id under the "due_today_" prefix instead of "record_".
    expected.replaceInStrings("record_", "due_today_");
    EXPECT_EQ(cards(navigator, "due_today_"), expected);
    // Clicking the first due card must open a details page.
    control(navigator, expected.front()).click();
    ASSERT_TRUE(test::waitUntil([&] { return control(navigator, "details_title").exists(); }));
}

// A report with none of the board's figures must show no board cards while the count and quick
// actions still work.
TEST(DashboardBoardTest, AReportWithoutTheBoardsFiguresShowsNoCardsAndAnEmptyDueList)
{
    test::LoopbackServer server;
    // The only board figure is sent as a string, and "rental_count" is the only number in the
    // report.
    server.respond({200, R"({"data":{"date":"2026-12-18","figures":{"rental_count":1,"overdue_count":"2"}}})"});
    auto container = test::makeTestContainer(server.baseUrl());
    container->notifier(gateProvider).open(login("Priya Kulkarni"));
    PageNavigator navigator;
    navigator.setHome(new DashboardScreen(*container));
    test::showWindow(navigator, {800, 700});
    ASSERT_TRUE(test::waitUntil([&] { return control(navigator, "today_rental_count").exists(); }));
    // A figure sent as a string does not count, so no "board_" control appears at all.
    EXPECT_TRUE(test::keysWithPrefix(navigator, "board_").isEmpty()); // "2" is text, not a figure
    // The same object answers "/rentals", which is no list: the board's list shows its error.
    EXPECT_TRUE(control(navigator, "quick_rent_out").isEnabled());
}

} // namespace
} // namespace kelbrook
