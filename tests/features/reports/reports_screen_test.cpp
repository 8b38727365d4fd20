/*
 * Tests that the reports list shows one card per report and opens a report's detail page by its
 * code. The fixture seeds a sandbox shop with three extra reports, signs in, and shows a
 * ReportsScreen as the navigator's home. Each test then clicks cards and checks the navigator
 * depth and the detail page's controls. A separate test runs against a loopback server and checks
 * the exact request path each code produces, including codes that must open nothing.
 */
#include "core/panels/page_navigator.h"
#include "core/session/gate_controller.h"
#include "core/sync/store_providers.h"
#include "features/reports/report_detail_screen.h"
#include "features/reports/reports_screen.h"
#include "support/loopback_server.h"
#include "support/run_task.h"
#include "support/ui/sandbox_container.h"
#include "support/ui/ui_driver.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace kelbrook {
namespace {

using test::control;

// A code that would leave its path segment if it went into the path as it is.
const std::string oddCode = "a/b ?#%";

// The demo seed with three more reports on shop 1: a text "true" for "financial", one with an id
// but no code, and one whose code holds "/", " ", "?", "#" and "%" (with its details).
Json seedWithOddReports()
{
    // Starts from a copy of the demo seed and appends to the first shop's list, so the demo cards
    // keep their place ahead of the added ones.
    Json seed = test::SandboxShop::seed();
    Json& shop = seed["shops"][0];
    shop["reports"].push_back(Json{{"code", "text-true"}, {"name", "Text true"}, {"financial", "true"}});
    shop["reports"].push_back(Json{{"id", 7}, {"name", "No code"}, {"financial", true}});
    shop["reports"].push_back(Json{{"code", oddCode}, {"name", "Odd code"}});
    // The details are stored under the raw code, so the service finds them only when the whole
    // code arrives as one segment.
    shop["report_details"][oddCode] = Json{{"figures", Json{{"odd_count", 3}}}, {"rows", Json::array()}};
    return seed;
}

// Both lookups in DatabaseFolders return the temporary directory, so each test gets a store of its
// own inside that directory.
std::vector<Override> temporaryDatabase(const QTemporaryDir& folder)
{
    // The path is copied into the lambda as a std::string, so the lambda does not hold a reference
    // to the QTemporaryDir object.
    auto path = [dir = folder.path().toStdString()]() -> std::optional<std::string> { return dir; };
    return {databaseFoldersProvider.overrideWithValue(DatabaseFolders{path, path})};
}

class ReportsScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Signs in and runs the task to its end before the screen exists, so the screen's first
        // load already has a session.
        test::runTask(container->notifier(gateProvider)
                          .signIn(test::oneShopAccount, test::SandboxShop::password(test::oneShopAccount)));
        navigator.setHome(new ReportsScreen(*container));
        test::showWindow(navigator, {800, 700});
        // Every test starts only once the first card is shown, that is, with the list loaded.
        ASSERT_TRUE(test::waitForControl(navigator, "report_daily"));
    }

    QTemporaryDir folder;
    test::SandboxShop shop{seedWithOddReports()};
    // Declared after folder and shop because it reads both while it is built; members are
    // initialised in declaration order.
    std::unique_ptr<ProviderContainer> container =
        test::makeTestContainer(shop.baseUrl(), std::make_shared<ManualScheduler>(), temporaryDatabase(folder));
    PageNavigator navigator;
};

TEST_F(ReportsScreenTest, OneCardPerReportKeyedByCodeOrId)
{
    // The demo reports come first, then the added ones; the card without a code is keyed by its
    // id, 7.
    EXPECT_EQ(
        test::keysWithPrefix(navigator, "report_"),
        (QStringList{"report_daily", "report_revenue", "report_utilisation", "report_outstanding", "report_deposits",
                     "report_kyc", "report_text-true", "report_7", QString::fromStdString("report_" + oddCode)}));
    struct Case {
        const char* key;
        QString name;
    };
    // "Money report" stands under the title for the boolean true only.
    const Case cases[] = {
        {"report_daily", "Today at the counter"},
        {"report_revenue", "Revenue by week, Money report"},
        {"report_text-true", "Text true"},
        {"report_7", "No code, Money report"},
    };
    // The accessible name adds ", Money report" only when financial is the JSON boolean true; the
    // string "true" adds nothing.
    for (const Case& c : cases)
        EXPECT_EQ(control(navigator, c.key).accessibleName(), c.name) << c.key;
    // The visible text is the name alone, even for a financial report.
    EXPECT_EQ(control(navigator, "report_revenue").text(), "Revenue by week");
}

TEST_F(ReportsScreenTest, AReportWithoutACodeCannotBeOpened)
{
    control(navigator, "report_7").click();
    // Lets any queued push run before the depth is read, so a late push would still show up as
    // depth 1.
    QCoreApplication::processEvents();
    EXPECT_EQ(navigator.depth(), 0);
}

TEST_F(ReportsScreenTest, ChoosingAReportPushesItsDetailTitledWithTheReport)
{
    control(navigator, "report_revenue").click();
    // The detail page is pushed during the click itself, so the depth can be checked without
    // waiting.
    ASSERT_EQ(navigator.depth(), 1);
    EXPECT_EQ(control(navigator, "page_title").text(), "Revenue by week");
    // The figures load after the push, so the test waits for the control before reading it; the
    // value is shown in rupees with two decimals.
    ASSERT_TRUE(test::waitForControl(navigator, "figure_income_paise"));
    EXPECT_EQ(control(navigator, "figure_income_paise").text(), "₹52,369.00");

    // Going back shows the list, still loaded.
    control(navigator, "page_back").click();
    QCoreApplication::processEvents();
    EXPECT_EQ(navigator.depth(), 0);
    // The card is there at once after going back, without waiting for a reload.
    EXPECT_TRUE(control(navigator, "report_revenue").exists());
}

// The code goes into the path as one segment: the service finds the report under its whole code.
TEST_F(ReportsScreenTest, ACodeWithASlashReachesTheServiceAsOneSegment)
{
    // The card's key holds the raw code, slash, space and all.
    control(navigator, QString::fromStdString("report_" + oddCode)).click();
    ASSERT_EQ(navigator.depth(), 1);
    ASSERT_TRUE(test::waitForControl(navigator, "figure_odd_count"));
    EXPECT_EQ(control(navigator, "figure_odd_count").text(), "3");
    // The seeded details have an empty rows array, so the empty state shows under the figures.
    EXPECT_EQ(control(navigator, "empty_state").text(), "No rows in this report.");
}

// What arrives on the wire, from a server that records the request line.
TEST(ReportsPathTest, TheCodeIsEncodedAsOnePathSegment)
{
    test::LoopbackServer server;
    server.setHandler([](const test::RecordedRequest& request) {
        // The list endpoint answers with nine entries; every other path answers with one figure,
        // so any detail page can load.
        if (request.path == "/api/v1/reports")
            return test::ScriptedResponse{
                200, R"({"data":[{"code":"daily"},{"code":"gst-summary"},{"code":"a/b ?#%"},{"code":"q3 2026/₹"},
                                 {"id":1,"code":"."},{"id":2,"code":".."},{"id":3,"code":""},{"id":4,"code":null},
                                 {"code":123456789012345678901234567}]})"};
        return test::ScriptedResponse{200, R"({"data":{"figures":{"n":1}}})"};
    });
    QTemporaryDir folder;
    auto container =
        test::makeTestContainer(server.baseUrl(), std::make_shared<ManualScheduler>(), temporaryDatabase(folder));
    container->notifier(gateProvider)
        .open(ShopLogin{"token-a", "refresh-a", "Priya", {{"1", "Sharma Tools & Equipment Rentals"}}, {}});
    PageNavigator navigator;
    navigator.setHome(new ReportsScreen(*container));
    test::showWindow(navigator, {800, 700});
    ASSERT_TRUE(test::waitForControl(navigator, "report_daily"));
    // A string code keys the card even when it is "." or ".." or empty ("report_"); a null code
    // falls back to the id, 4; the oversized number keeps all its digits.
    EXPECT_EQ(test::keysWithPrefix(navigator, "report_"),
              (QStringList{"report_daily", "report_gst-summary", "report_a/b ?#%", "report_q3 2026/₹", "report_.",
                           "report_..", "report_", "report_4", "report_123456789012345678901234567"}));

    struct Case {
        QString key;
        std::string path; // empty: nothing is opened
    };
    // Each byte outside the unreserved set becomes "%" and two upper-case hex digits, and "₹" goes
    // as its UTF-8 bytes; ".", "..", "" and a null code send no request.
    const Case cases[] = {
        {"report_daily", "/api/v1/reports/daily"},
        {"report_gst-summary", "/api/v1/reports/gst-summary"},
        {"report_a/b ?#%", "/api/v1/reports/a%2Fb%20%3F%23%25"},
        {"report_q3 2026/₹", "/api/v1/reports/q3%202026%2F%E2%82%B9"},
        {"report_.", ""},
        {"report_..", ""},
        {"report_", ""},
        {"report_4", ""},
        // A code that is a whole number beyond 64 bits: every digit, not a rounded fraction.
        {"report_123456789012345678901234567", "/api/v1/reports/123456789012345678901234567"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        // Cleared on each pass so that requestCount counts only this card's requests.
        server.clearRequests();
        control(navigator, c.key).click();
        if (c.path.empty()) {
            // There is no event to wait for when nothing should happen, so a short fixed wait
            // gives a wrong push or request time to appear.
            QTest::qWait(20);
            EXPECT_EQ(navigator.depth(), 0);
            EXPECT_EQ(server.requestCount(), 0u);
            continue;
        }
        ASSERT_EQ(navigator.depth(), 1);
        ASSERT_TRUE(test::waitUntil([&] { return server.requestCount() == 1; }));
        EXPECT_EQ(server.lastRequest().path, c.path);
        EXPECT_EQ(server.lastRequest().query, "");
        // Returns to the list so the next card can be clicked.
        navigator.pop();
        QCoreApplication::processEvents();
    }
}

} // namespace
} // namespace kelbrook
