/*
 * Tests the accounting page, first against the sandbox shop's seeded ledger and then against a
 * loopback server whose ledger and entries paths the fixture scripts. Each container points at its
 * server and keeps its database in a temporary directory, and a shop session is opened before the
 * page is shown. The tests check which ledger figures show and how they are formatted, check the
 * entry list, and check that each of the two panels fails and retries on its own.
 */
#include "core/session/gate_controller.h"
#include "core/sync/store_providers.h"
#include "features/accounting/accounting_screen.h"
#include "features/records/record_list_view.h"
#include "support/loopback_server.h"
#include "support/run_task.h"
#include "support/ui/retries.h"
#include "support/ui/sandbox_container.h"
#include "support/ui/ui_driver.h"

#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace kelbrook {
namespace {

using test::control;

// Points both database folders at the temporary directory. The lambda keeps its own copy of the
// path string, so the string outlives the QTemporaryDir reference.
std::vector<Override> temporaryDatabase(const QTemporaryDir& folder)
{
    auto path = [dir = folder.path().toStdString()]() -> std::optional<std::string> { return dir; };
    return {databaseFoldersProvider.overrideWithValue(DatabaseFolders{path, path})};
}

// Gives 0 when the record list is missing or hidden, not only when it is empty.
std::size_t entryCount(QWidget& root)
{
    auto* list = root.findChild<RecordListView*>();
    return list && list->isVisible() ? list->records().size() : 0;
}

// Expects eight figures in a fixed order, with Indian digit grouping such as ₹1,19,000.00. The
// deposit figure's parent must name both label and value for accessibility, and there must be 17
// entries.
TEST(AccountingScreenSandboxTest, TheLedgerFiguresAndEntriesOfTheShop)
{
    QTemporaryDir folder;
    test::SandboxShop shop;
    auto container =
        test::makeTestContainer(shop.baseUrl(), std::make_shared<ManualScheduler>(), temporaryDatabase(folder));
    test::runTask(container->notifier(gateProvider)
                      .signIn(test::oneShopAccount, test::SandboxShop::password(test::oneShopAccount)));
    AccountingScreen screen(*container);
    test::showWindow(screen, {1000, 800});
    // The two panels load separately, so each one is waited for before it is read.
    ASSERT_TRUE(test::waitUntil([&] { return entryCount(screen) > 0; }));
    ASSERT_TRUE(test::waitForControl(screen, "figure_income_paise"));
    EXPECT_EQ(test::keysWithPrefix(screen, "figure_"),
              (QStringList{"figure_income_paise", "figure_expense_paise", "figure_profit_paise", "figure_deposit_paise",
                           "figure_outstanding_paise", "figure_supplier_payable_paise", "figure_purchases_paise",
                           "figure_supplier_payments_paise"}));
    EXPECT_EQ(control(screen, "figure_income_paise").text(), "₹52,370.00");
    EXPECT_EQ(control(screen, "figure_deposit_paise").widget()->parentWidget()->accessibleName(),
              "Deposits held: ₹1,19,000.00");
    EXPECT_EQ(entryCount(screen), 17u);
    EXPECT_TRUE(control(screen, "export_csv").exists());
}

// The page against a loopback server that answers each of the two paths as the test says.
class AccountingScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Answers the ledger path with the ledger script and every other path with the entries
        // script. The lock pairs with answer(), which swaps both scripts while the server may be
        // answering.
        server.setHandler([this](const test::RecordedRequest& request) {
            std::lock_guard lock(mutex);
            return request.path == "/api/v1/ledger" ? ledger : entries;
        });
        container->notifier(gateProvider)
            .open(ShopLogin{"token-a", "refresh-a", "Priya", {{"1", "Sharma Tools & Equipment Rentals"}}, {}});
    }
    void answer(test::ScriptedResponse ledgerAnswer, test::ScriptedResponse entriesAnswer)
    {
        std::lock_guard lock(mutex);
        ledger = std::move(ledgerAnswer);
        entries = std::move(entriesAnswer);
    }
    // Shows a new page and waits until neither panel shows the spinner.
    std::unique_ptr<AccountingScreen> show()
    {
        auto screen = std::make_unique<AccountingScreen>(*container);
        test::showWindow(*screen, {1000, 800});
        // runRetriesUntil drives the manual scheduler while it waits; processEvents then handles
        // any events still queued.
        EXPECT_TRUE(test::runRetriesUntil(*scheduler, [&] { return !control(*screen, "loading").exists(); }));
        QCoreApplication::processEvents();
        return screen;
    }

    std::mutex mutex;
    test::ScriptedResponse ledger{200, R"({"data":{}})"};
    test::ScriptedResponse entries{200, R"({"data":[]})"};
    test::LoopbackServer server;
    QTemporaryDir folder;
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    // Members are initialised in declaration order, so server, folder and scheduler already exist
    // when this initialiser reads them.
    std::unique_ptr<ProviderContainer> container =
        test::makeTestContainer(server.baseUrl(), scheduler, temporaryDatabase(folder));
};

// Only JSON numbers show, in the page's own order whatever the order of the body. The string
// "5000" is dropped while 250 paise reads ₹2.50; null, true and [1] are dropped; and -3.9 reads
// -₹0.03, cut toward zero. Unknown keys alone show nothing and no empty state; only an empty
// object shows the empty state.
TEST_F(AccountingScreenTest, OnlyNumbersOfTheLedgerTableInItsOrder)
{
    struct Case {
        const char* ledger;
        QStringList keys;
        QStringList texts;
        bool empty;
    };
    const Case cases[] = {
        {R"({"income_paise":"5000","profit_paise":250})", {"figure_profit_paise"}, {"₹2.50"}, false},
        {R"({"period":"2026-12","balance_paise":100})", {}, {}, false},
        {R"({})", {}, {}, true},
        {R"({"supplier_payments_paise":1,"income_paise":2,"expense_paise":null,"profit_paise":-3.9,
             "deposit_paise":true,"purchases_paise":[1],"outstanding_paise":4})",
         {"figure_income_paise", "figure_profit_paise", "figure_outstanding_paise", "figure_supplier_payments_paise"},
         {"₹0.02", "-₹0.03", "₹0.04", "₹0.01"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ledger);
        // The entries answer is one record in every case, so the count is always 1.
        answer({200, std::string(R"({"data":)") + c.ledger + "}"},
               {200, R"({"data":[{"id":1,"entry_number":"JV-1"}]})"});
        auto screen = show();
        EXPECT_EQ(test::keysWithPrefix(*screen, "figure_"), c.keys);
        QStringList texts;
        for (const QString& key : c.keys)
            texts << control(*screen, key).text();
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(control(*screen, "empty_state").exists(), c.empty);
        EXPECT_EQ(entryCount(*screen), 1u);
    }
}

TEST_F(AccountingScreenTest, TheTwoPanelsFailAndRetryOnTheirOwn)
{
    answer({503, R"({"message":"The ledger is being closed."})"},
           {200, R"({"data":[{"id":1,"entry_number":"JV-1"},{"id":2}]})"});
    auto screen = show();
    EXPECT_EQ(control(*screen, "error_message").text(), "The ledger is being closed.");
    EXPECT_EQ(entryCount(*screen), 2u);
    EXPECT_TRUE(control(*screen, "export_csv").exists());

    // Retry reloads the ledger alone.
    answer({200, R"({"data":{"income_paise":100}})"}, {200, R"({"data":[]})"});
    server.clearRequests();
    control(*screen, "retry").click();
    ASSERT_TRUE(test::waitForControl(*screen, "figure_income_paise"));
    // A single request after clearing shows that the retry left the entries alone, and their count
    // stays at 2.
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.lastRequest().path, "/api/v1/ledger");
    EXPECT_EQ(entryCount(*screen), 2u);

    // And the reverse: the entries fail while the figures stay.
    answer({200, R"({"data":{"income_paise":100}})"}, {500, R"({"message":"Entries are unavailable."})"});
    screen.reset(); // nothing watches the two paths now: the next page loads them afresh
    screen = show();
    EXPECT_EQ(control(*screen, "error_message").text(), "Entries are unavailable.");
    EXPECT_EQ(control(*screen, "figure_income_paise").text(), "₹1.00");
    EXPECT_EQ(entryCount(*screen), 0u);
    EXPECT_FALSE(control(*screen, "export_csv").exists());
}

// With the default empty answers, the heading, the entries title and the note still show.
TEST_F(AccountingScreenTest, TheNoteAndTheHeading)
{
    auto screen = show();
    QStringList texts;
    for (QLabel* label : screen->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains("These figures are the journal lines. A deposit is not income."));
    EXPECT_TRUE(texts.contains("Entries"));
    EXPECT_TRUE(texts.contains("Accounting"));
}

} // namespace
} // namespace kelbrook
