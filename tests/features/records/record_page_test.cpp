/*
 * Drives RecordPage widgets against a sandbox shop or a loopback server and checks what a clerk
 * would see: the list's cards, the filter, the note over a saved copy, the empty state, errors
 * after retries, and first rows shown before the whole list. Fixture tests sign in through the
 * gate notifier before building a page, because the page reads session-bound list providers. The
 * fixture's ManualScheduler holds automatic retries so runRetries can step through them one at a
 * time. Widgets are found by control keys, and each card carries a key "record_<id>".
 */
#include "core/api/service_envelope.h"
#include "core/session/gate_controller.h"
#include "core/sync/list_providers.h"
#include "core/sync/store_providers.h"
#include "features/records/record_list_view.h"
#include "features/records/record_page.h"
#include "support/loopback_server.h"
#include "support/run_task.h"
#include "support/ui/sandbox_container.h"
#include "support/ui/ui_driver.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>

#include <future>

#include <gtest/gtest.h>

namespace kelbrook {
namespace {

using test::control;

class RecordPageTest : public ::testing::Test {
protected:
    // Runs the sign-in task to completion, then requires a session, so a page built afterwards
    // reads its lists as a signed-in shop.
    void signIn(ProviderContainer& c)
    {
        test::runTask(
            c.notifier(gateProvider).signIn(test::oneShopAccount, test::SandboxShop::password(test::oneShopAccount)));
        ASSERT_TRUE(c.read(sessionProvider).has_value());
    }
    QStringList cards(QWidget& page)
    {
        // Gathers card keys by their "record_" prefix; "records", the list view's own key, is then
        // dropped so that only entries are counted.
        QStringList keys = test::keysWithPrefix(page, "record_");
        keys.removeAll("records");
        return keys;
    }
    // Lets every automatic retry run until the failure stands.
    void runRetries(ProviderContainer&, QWidget& page)
    {
        // At most 20 rounds. Each round waits until the scheduler holds a retry or the error is
        // already shown, then runs the next pending task. The loop stops as soon as
        // "error_message" exists, so a list that gives up after three retries ends after about
        // three rounds.
        for (int k = 0; k < 20 && !control(page, "error_message").exists(); ++k) {
            test::waitUntil([&] { return scheduler->pendingCount() > 0 || control(page, "error_message").exists(); });
            scheduler->runNext();
        }
    }

    test::SandboxShop shop;
    // Shared with the container below, so the page's automatic retries wait in this scheduler
    // until a test runs them.
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    // Declared after shop and scheduler because members initialize in declaration order, and this
    // initializer reads both of them.
    std::unique_ptr<ProviderContainer> container = test::makeTestContainer(shop.baseUrl(), scheduler);
};

// With the service reachable, the page shows the live list without the saved-copy note, then hands
// the focus to the list.
TEST_F(RecordPageTest, ShowsTheServiceListAndGivesTheListTheFocus)
{
    signIn(*container);
    RecordPage page(*container, "Customers", "/customers");
    test::showWindow(page, {1000, 700});
    ASSERT_TRUE(test::waitUntil([&] { return control(page, "record_1001").exists(); }));
    EXPECT_EQ(cards(page).size(), 22);
    EXPECT_EQ(control(page, "record_1001").text(), "Suresh Joshi");
    EXPECT_FALSE(control(page, "cached_list").exists());
    // The focus moves only after the cards exist, so this waits again instead of checking at once.
    ASSERT_TRUE(test::waitUntil([&] { return control(page, "records").hasFocus(); }));
}

TEST_F(RecordPageTest, TheFilterTypedStaysThroughAReloadOfTheList)
{
    signIn(*container);
    RecordPage page(*container, "Customers", "/customers");
    test::showWindow(page, {1000, 700});
    ASSERT_TRUE(test::waitUntil([&] { return control(page, "record_1001").exists(); }));
    // Ctrl+F opens the filter field, which the next line types into.
    test::pressKey(Qt::Key_F, Qt::ControlModifier);
    control(page, "record_filter").type("suresh");
    // Fewer than the full 22 cards means the filter has been applied to the view.
    ASSERT_TRUE(test::waitUntil([&] { return cards(page).size() < 22; }));
    const QStringList filtered = cards(page);
    // A QPointer becomes null when its view is deleted, which is how the next steps tell that the
    // page built a new view.
    QPointer<RecordListView> before = page.findChild<RecordListView*>();

    // Invalidating the provider makes the page read the list again and rebuild its view.
    container->invalidate(listProvider("/customers"));
    ASSERT_TRUE(test::waitUntil([&] { return !before; })); // the page made its view again
    ASSERT_TRUE(test::waitUntil([&] { return control(page, "record_filter").exists(); }));
    EXPECT_EQ(page.findChild<RecordListView*>()->filterText(), "suresh");
    ASSERT_TRUE(test::waitUntil([&] { return cards(page) == filtered; }));
    // The focus returns to the filter field, not to the list, so the clerk can keep typing.
    ASSERT_TRUE(test::waitUntil([&] { return control(page, "record_filter").hasFocus(); }));

    // Esc still clears it.
    test::pressKey(Qt::Key_Escape);
    // Esc empties the filter and hides the field, which brings back all 22 cards.
    ASSERT_TRUE(test::waitUntil([&] { return cards(page).size() == 22; }));
    EXPECT_FALSE(control(page, "record_filter").exists());
}

TEST_F(RecordPageTest, FallsBackToTheSavedCopyWithItsNoteAndRetriesByInvalidation)
{
    signIn(*container);
    {
        // A first visit saves the shop's copy of the list.
        RecordPage first(*container, "Equipment", "/equipment");
        // This page only fills the saved copy; it is destroyed when the block ends.
        ASSERT_TRUE(test::waitUntil([&] { return control(first, "record_2001").exists(); }));
    }
    // Runs pending events so that the first page's teardown finishes before the service starts
    // refusing.
    QCoreApplication::processEvents();
    // From here on, every request is refused. The invalidation on the next line forces the new
    // page to ask again, fail, and show the saved copy.
    shop.service().setFaults({.refuse = true});
    container->invalidate(listProvider("/equipment"));
    RecordPage page(*container, "Equipment", "/equipment");
    test::showWindow(page);
    ASSERT_TRUE(test::waitUntil([&] { return control(page, "cached_list").exists(); }));
    EXPECT_EQ(control(page, "cached_list").text(), "Showing the last saved list.");
    // Beside it, when that copy was saved: moments ago, so today.
    ASSERT_TRUE(control(page, "cached_list_saved").exists());
    EXPECT_TRUE(control(page, "cached_list_saved").text().startsWith("saved "))
        << control(page, "cached_list_saved").text().toStdString();
    EXPECT_TRUE(control(page, "cached_list_saved").text().endsWith(" today"))
        << control(page, "cached_list_saved").text().toStdString();
    // The saved copy holds the same 22 cards as the live list.
    EXPECT_EQ(cards(page).size(), 22);

    // "/staff" has no saved copy: the error stands after the automatic retries; "Retry" asks again,
    // and the error stays on screen until the answer.
    RecordPage staff(*container, "Staff", "/staff");
    test::showWindow(staff);
    runRetries(*container, staff);
    ASSERT_TRUE(control(staff, "error_message").exists());
    EXPECT_EQ(control(staff, "error_message").text(), "The shop could not be reached.");
    // Faults are cleared before Retry, so only the request made on that press succeeds.
    shop.service().setFaults({});
    control(staff, "retry").click();
    // Checked right after the click: the old error stays visible until the answer comes, rather
    // than flashing away.
    EXPECT_TRUE(control(staff, "error_message").exists());
    ASSERT_TRUE(test::waitUntil([&] { return control(staff, "record_7001").exists(); }));
    EXPECT_FALSE(control(staff, "error_message").exists());
    EXPECT_FALSE(control(staff, "cached_list").exists());
}

TEST(RecordPageEmpty, AnEmptyListReadsNothingHereYetWithoutTheNote)
{
    // The server is built to answer with an empty data array.
    test::LoopbackServer server;
    server.respond({200, R"({"data":[]})"});
    auto container = test::makeTestContainer(server.baseUrl("/api/v1"));
    // Opens the gate with a ready ShopLogin instead of signing in, so the server never has to
    // answer a sign-in request.
    container->notifier(gateProvider).open(ShopLogin{"token", "refresh", "Priya", {{"1", "Sharma Tools"}}, {}});
    RecordPage page(*container, "Branches", "/branches");
    test::showWindow(page);
    ASSERT_TRUE(test::waitUntil([&] { return control(page, "empty_state").exists(); }));
    EXPECT_EQ(control(page, "empty_state").text(), "Nothing here yet.");
    EXPECT_FALSE(control(page, "cached_list").exists());
    // An empty list shows neither the saved-copy note nor a list view, only the empty state.
    EXPECT_FALSE(control(page, "records").exists());
    EXPECT_EQ(server.lastRequest().path, "/api/v1/branches");
}

// A list of count rentals whose answer is long enough to be read away from the window's thread,
// closed by ending (a good end, or one the reader refuses).
std::string longRentals(int count, const std::string& ending = "]}")
{
    // Builds the JSON text of count rows, each with a 200-character note. For count 2 with the
    // default ending, it is {"data":[{…},{…}]}. With "]}x", the same array is followed by a stray
    // character.
    std::string text = R"({"data":[)";
    for (int i = 0; i < count; ++i) {
        // A comma goes before every object except the first, so the array stays well formed.
        if (i > 0)
            text += ",";
        text += Json{{"id", "r" + std::to_string(i)},
                     {"number", "RN-" + std::to_string(i)},
                     {"note", std::string(200, 'n')}}
                    .dump();
    }
    return text + ending;
}

TEST(RecordPageFirstRows, FirstRowsShowUnderTheSpinnerAndEndAsTheListOrItsError)
{
    // The service answers once the test lets it: until then the list is being read.
    std::promise<void> release;
    // Shared so that the handler's copy can wait on the same release the test triggers.
    std::shared_future<void> released = release.get_future().share();
    test::LoopbackServer server;
    server.setHandler([released](const test::RecordedRequest& request) {
        // Every request blocks here until release.set_value(), keeping both pages in their loading
        // state.
        released.wait();
        if (request.path == "/api/v1/rentals")
            return test::ScriptedResponse{200, longRentals(400)};
        // Every path other than rentals gets the long list followed by a stray "x", so its reading
        // ends in an error after the rows.
        return test::ScriptedResponse{200, longRentals(400, "]}x")};
    });
    auto scheduler = std::make_shared<ManualScheduler>();
    auto container = test::makeTestContainer(server.baseUrl("/api/v1"), scheduler);
    container->notifier(gateProvider).open(ShopLogin{"token", "refresh", "Priya", {{"1", "Sharma Tools"}}, {}});
    // The first rows are parsed from the very text the server will send, so they match the start
    // of the whole list.
    const JsonObjectList whole = readDataListText(longRentals(400));
    const std::vector<ShopRecord> all = shopRecords(whole);
    const auto firstRows = std::make_shared<const ShopList>(
        ShopList{std::vector<ShopRecord>(all.begin(), all.begin() + firstObjectsCount), false, std::nullopt});

    RecordPage rentals(*container, "Rentals", "/rentals");
    RecordPage equipment(*container, "Equipment", "/equipment");
    test::showWindow(rentals);
    // Nothing has been read yet, so no list view exists.
    EXPECT_FALSE(control(rentals, "records").exists());
    // What the reading hands over once it has read the first rows of each list.
    container->notifier(listFirstRowsProvider).show("/rentals", firstRows);
    container->notifier(listFirstRowsProvider).show("/equipment", firstRows);
    ASSERT_TRUE(test::waitUntil([&] { return control(rentals, "record_r0").exists(); }));
    QPointer<RecordListView> view = rentals.findChild<RecordListView*>();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->model()->rowCount(), static_cast<int>(firstObjectsCount));
    // The spinner stays alongside the first rows because the whole list has not arrived.
    EXPECT_TRUE(control(rentals, "loading").exists()); // the spinner stays until the whole list is in
    ASSERT_TRUE(test::waitUntil([&] { return view->hasFocus(); }));
    view->setCurrentIndex(view->model()->index(5, 0));

    release.set_value();
    // The same view takes the whole list, on the card it was on.
    ASSERT_TRUE(test::waitUntil([&] { return view && view->model()->rowCount() == 400; }));
    // A single view shows that the whole list was loaded into the view that held the first rows,
    // not into a new one.
    EXPECT_EQ(rentals.findChildren<RecordListView*>().size(), 1);
    EXPECT_EQ(view->currentIndex().row(), 5);
    EXPECT_FALSE(control(rentals, "loading").exists());
    EXPECT_TRUE(test::waitUntil([&] { return view->hasFocus(); }));

    // A list refused after its first rows: its error, and no card left.
    test::showWindow(equipment);
    // Steps the held retries of the equipment list until its error stands, the same way runRetries
    // does for the fixture.
    for (int k = 0; k < 20 && !control(equipment, "error_message").exists(); ++k) {
        test::waitUntil([&] { return scheduler->pendingCount() > 0 || control(equipment, "error_message").exists(); });
        scheduler->runNext();
    }
    ASSERT_TRUE(control(equipment, "error_message").exists());
    EXPECT_EQ(control(equipment, "error_message").text(), "The shop returned an unexpected response.");
    // The first rows are dropped along with the view, so no card stays under the error.
    EXPECT_TRUE(test::keysWithPrefix(equipment, "record_").isEmpty());
    EXPECT_EQ(equipment.findChild<RecordListView*>(), nullptr);
}

} // namespace
} // namespace kelbrook
