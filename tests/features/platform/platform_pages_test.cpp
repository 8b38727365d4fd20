/*
 * Checks the platform operator pages PlatformDashboard, PlatformListPage and PlatformReportPage
 * with two fixtures. PlatformSandboxTest signs in to the sandbox as an operator account and drives
 * retries with a ManualScheduler, so it can check seeded numbers, page titles, record counts and
 * permission errors. PlatformLoopbackTest opens a session straight on the gate and serves one
 * scripted reply for every request, to pin how entries of odd types are shown. Amounts in paise
 * are shown as rupees and negative figures are styled as errors.
 */
#include "core/navigation/platform_destination.h"
#include "core/session/gate_controller.h"
#include "core/theme/app_theme.h"
#include "features/platform/platform_dashboard.h"
#include "features/platform/platform_list_page.h"
#include "features/platform/platform_report_page.h"
#include "features/records/record_list_view.h"
#include "support/loopback_server.h"
#include "support/run_task.h"
#include "support/ui/retries.h"
#include "support/ui/sandbox_container.h"
#include "support/ui/ui_driver.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace kelbrook {
namespace {

using test::control;

// Keeps labels visible relative to the root, so a label counts when the root shows it even if the
// window isn't mapped yet.
QStringList labelTexts(QWidget& root)
{
    QStringList texts;
    for (QLabel* label : root.findChildren<QLabel*>())
        if (label->isVisibleTo(&root))
            texts << label->text();
    return texts;
}

// The pages against the sandbox, signed in as an operator.
class PlatformSandboxTest : public ::testing::Test {
protected:
    // Blocks until the gate's sign-in task finishes.
    void signIn(const char* account)
    {
        test::runTask(container->notifier(gateProvider).signIn(account, test::SandboxShop::password(account)));
    }

    test::SandboxShop shop;
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    // Declared after the shop and the scheduler, which it is built from, so both exist first.
    std::unique_ptr<ProviderContainer> container = test::makeTestContainer(shop.baseUrl(), scheduler);
};

TEST_F(PlatformSandboxTest, TheDashboardGreetsAndShowsTheNumbers)
{
    signIn(test::fullOperatorAccount);
    PlatformDashboard page(*container);
    test::showWindow(page, {1000, 700});
    ASSERT_TRUE(test::waitForControl(page, "dashboard_greeting"));
    EXPECT_EQ(control(page, "dashboard_greeting").text(), "Hello, Anita Desai");
    EXPECT_EQ(test::keysWithPrefix(page, "platform_"),
              (QStringList{"platform_shop_count", "platform_active_shop_count", "platform_customer_count",
                           "platform_rental_count", "platform_gmv_paise", "platform_platform_fee_paise",
                           "platform_pending_kyc_count", "platform_open_risk_flags"}));
    // The GMV in paise is shown in rupees with Indian digit grouping and two decimals.
    EXPECT_EQ(control(page, "platform_gmv_paise").text(), "₹1,09,977.00");
    EXPECT_EQ(control(page, "platform_shop_count").text(), "3");
    // Only numeric entries become figures, so a status text from the seed does not appear.
    EXPECT_FALSE(labelTexts(page).contains("All services running")); // text entries are left out
}

TEST_F(PlatformSandboxTest, ListPagesByPermissionWithTheirTitles)
{
    signIn(test::fullOperatorAccount);
    struct Case {
        PlatformDestination destination;
        QString title;
        std::size_t records;
    };
    // Record counts come from the seed where it holds the list. Audit and shops use fixed seeded
    // counts.
    const Case cases[] = {
        {PlatformDestination::kyc, "Global KYC", test::SandboxShop::seed()["platform"]["kyc"].size()},
        {PlatformDestination::settings, "System settings", test::SandboxShop::seed()["platform"]["settings"].size()},
        {PlatformDestination::audit, "Audit logs", 6},
        {PlatformDestination::shops, "Shops", 3},
        {PlatformDestination::customers, "Customers", test::SandboxShop::seed()["platform"]["customers"].size()},
        {PlatformDestination::risk, "Risk", test::SandboxShop::seed()["platform"]["risk"].size()},
        {PlatformDestination::users, "Users", test::SandboxShop::seed()["platform"]["users"].size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        EXPECT_EQ(PlatformListPage::titleOf(c.destination), c.title);
        PlatformListPage page(*container, c.destination);
        test::showWindow(page, {1000, 700});
        // The list view exists only after the list has loaded.
        ASSERT_TRUE(test::waitUntil([&] { return page.findChild<RecordListView*>() != nullptr; }));
        EXPECT_EQ(page.findChild<RecordListView*>()->records().size(), c.records);
        EXPECT_TRUE(labelTexts(page).contains(c.title));
    }
    PlatformListPage shops(*container, PlatformDestination::shops);
    test::showWindow(shops, {1000, 700});
    ASSERT_TRUE(test::waitForControl(shops, "record_1"));
    EXPECT_EQ(control(shops, "record_3").text(), "Lakshmi Party & Event Rentals");
}

TEST_F(PlatformSandboxTest, AnAuditorReadsTheAuditLogButNotTheReports)
{
    signIn(test::auditOperatorAccount);
    PlatformListPage audit(*container, PlatformDestination::audit);
    test::showWindow(audit, {1000, 700});
    ASSERT_TRUE(test::waitUntil([&] { return audit.findChild<RecordListView*>() != nullptr; }));

    PlatformReportPage reports(*container);
    test::showWindow(reports, {1000, 700});
    // Advances the scheduler's queued retries until the permission error is shown.
    ASSERT_TRUE(test::runRetriesUntil(*scheduler, [&] { return control(reports, "error_message").exists(); }));
    EXPECT_EQ(control(reports, "error_message").text(), "This account may not open this platform page.");
    EXPECT_FALSE(control(reports, "report_gmv_paise").exists());
}

TEST_F(PlatformSandboxTest, TheReportShowsEveryEntry)
{
    signIn(test::fullOperatorAccount);
    PlatformReportPage page(*container);
    test::showWindow(page, {1000, 700});
    ASSERT_TRUE(test::waitForControl(page, "report_period"));
    struct Case {
        const char* key;
        QString text;
    };
    const Case cases[] = {
        {"report_period", "December 2026 (to date)"},
        {"report_new_shops", "1"},
        {"report_gmv_paise", "₹1,09,977.00"},
        {"report_average_rental_days", "4"},
        {"report_last_reconciled", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(control(page, c.key).text(), c.text) << c.key;
    // The report has nine entries in all, of which five are checked by value.
    EXPECT_EQ(test::keysWithPrefix(page, "report_").size(), 9);
    // The value of "report_last_reconciled" is empty, so the heading text is checked instead.
    EXPECT_TRUE(labelTexts(page).contains("Last Reconciled"));
}

// Edge cases from a loopback server that answers as the test says.
class PlatformLoopbackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The handler and respond() share "answer" under the mutex, so a reply changed between
        // pages is always read whole.
        server.setHandler([this](const test::RecordedRequest&) {
            std::lock_guard lock(mutex);
            return answer;
        });
    }
    void respond(std::string body)
    {
        std::lock_guard lock(mutex);
        answer = {200, std::move(body)};
    }
    void signIn(const std::string& name)
    {
        // Grants one platform permission and no shops, which is why the requests carry no company
        // header.
        container->notifier(gateProvider).open(ShopLogin{"token-p", "refresh-p", name, {}, {"platform.shops.manage"}});
    }

    std::mutex mutex;
    // Until a test calls respond(), every request gets an empty data object.
    test::ScriptedResponse answer{200, R"({"data":{}})"};
    test::LoopbackServer server;
    // Declared after the server, so its base URL is ready when the container is built.
    std::unique_ptr<ProviderContainer> container = test::makeTestContainer(server.baseUrl());
};

TEST_F(PlatformLoopbackTest, GreetingAndFigureCases)
{
    struct Case {
        const char* name;
        const char* body;
        const char* greeting; // nullptr: the empty state instead
        QStringList keys;
    };
    // Text-only data still greets but shows no figures. Numbers are kept while booleans and null
    // are dropped. An empty name greets with "Platform". An empty data object shows the empty
    // state and no greeting.
    const Case cases[] = {
        {"Anita Desai", R"({"data":{"status":"ok","note":"all texts"}})", "Hello, Anita Desai", {}},
        {"",
         R"({"data":{"gmv_paise":1999.5,"flag":true,"none":null,"drop_count":-2.7}})",
         "Hello, Platform",
         {"platform_gmv_paise", "platform_drop_count"}},
        {"Anita Desai", R"({"data":{}})", nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        signIn(c.name);
        respond(c.body);
        PlatformDashboard page(*container);
        test::showWindow(page, {1000, 700});
        // Once the spinner is gone, the page shows either its figures or its empty state.
        ASSERT_TRUE(test::waitUntil([&] { return !control(page, "loading").exists(); }));
        EXPECT_EQ(test::keysWithPrefix(page, "platform_"), c.keys);
        EXPECT_EQ(control(page, "dashboard_greeting").exists(), c.greeting != nullptr);
        if (c.greeting) {
            EXPECT_EQ(control(page, "dashboard_greeting").text(), c.greeting);
        } else {
            EXPECT_EQ(control(page, "empty_state").text(), "Nothing here yet.");
        }
    }
    // The last request is checked once after all cases: the dashboard path, and a bearer token
    // taken from the session.
    EXPECT_EQ(server.lastRequest().path, "/api/v1/platform/dashboard");
    EXPECT_EQ(server.lastRequest().header("Authorization"), "Bearer token-p");
    EXPECT_FALSE(server.lastRequest().hasHeader("X-Company-Id"));
}

TEST_F(PlatformLoopbackTest, PaiseAndNegativeFiguresReadAtAGlance)
{
    signIn("Anita Desai");
    respond(R"({"data":{"gmv_paise":1999.5,"drop_count":-2.7,"refund_paise":-150}})");
    PlatformDashboard page(*container);
    test::showWindow(page, {1000, 700});
    ASSERT_TRUE(test::waitForControl(page, "platform_gmv_paise"));
    // 1999.5 paise loses its fraction, giving 1999 paise, which is ₹19.99. A negative count is cut
    // toward zero, so -2.7 gives -2, and -150 paise shows with the minus before the symbol.
    EXPECT_EQ(control(page, "platform_gmv_paise").text(), "₹19.99");
    EXPECT_EQ(control(page, "platform_drop_count").text(), "-2");
    EXPECT_EQ(control(page, "platform_refund_paise").text(), "-₹1.50");
    for (const char* key : {"platform_drop_count", "platform_refund_paise"})
        EXPECT_EQ(control(page, key).widget()->property(AppTheme::kKind).toString(), "error") << key;
    EXPECT_NE(control(page, "platform_gmv_paise").widget()->property(AppTheme::kKind).toString(), "error");
    // Amounts are right-aligned so that they line up.
    auto* gmv = qobject_cast<QLabel*>(control(page, "platform_gmv_paise").widget());
    EXPECT_TRUE(gmv->alignment() & Qt::AlignRight);

    // The greeting follows the session.
    signIn("Vikram Rao");
    ASSERT_TRUE(test::waitUntil([&] { return control(page, "dashboard_greeting").text() == "Hello, Vikram Rao"; }));
}

TEST_F(PlatformLoopbackTest, ReportValuesAndAnEmptyList)
{
    signIn("Anita Desai");
    // Unlike the dashboard, the report shows every entry. A null is shown as empty text, an array
    // as compact JSON, and negative paise as money styled as an error.
    respond(R"({"data":{"count":12,"state":"ok","none":null,"split":[1,{"a":2}],"loss_paise":-5}})");
    PlatformReportPage report(*container);
    test::showWindow(report, {1000, 700});
    ASSERT_TRUE(test::waitForControl(report, "report_count"));
    EXPECT_EQ(test::keysWithPrefix(report, "report_"),
              (QStringList{"report_count", "report_state", "report_none", "report_split", "report_loss_paise"}));
    EXPECT_EQ(control(report, "report_count").text(), "12");
    EXPECT_EQ(control(report, "report_state").text(), "ok");
    EXPECT_EQ(control(report, "report_none").text(), "");
    EXPECT_EQ(control(report, "report_split").text(), R"([1,{"a":2}])");
    EXPECT_EQ(control(report, "report_loss_paise").text(), "-₹0.05");
    EXPECT_EQ(control(report, "report_loss_paise").widget()->property(AppTheme::kKind).toString(), "error");

    // The same scripted reply now serves the list page, and an empty array shows the empty state.
    respond(R"({"data":[]})");
    PlatformListPage list(*container, PlatformDestination::users);
    test::showWindow(list, {1000, 700});
    ASSERT_TRUE(test::waitForControl(list, "empty_state"));
    EXPECT_EQ(control(list, "empty_state").text(), "Nothing here yet.");
}

} // namespace
} // namespace kelbrook
