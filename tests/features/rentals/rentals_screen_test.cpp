/*
 * Exercises the rentals screen and its drafts: offline forms that draw on saved lists, refused
 * form input that keeps the form open, forms that cannot be filled, where the spinner and error
 * sit, draft status lines and cards, sending drafts with a one-line summary, and the rentals
 * list's filter and first rows. Most tests answer from a LoopbackServer handler. Some hold an
 * answer on a shared_future until the test releases it, so the screen can be inspected mid-run.
 * RentalsOffline instead saves three lists from the sandbox shop and then makes every request
 * fail. Drafts are written and read through the shop store and compared with cards keyed
 * "draft_<id>".
 */
#include "core/api/service_envelope.h"
#include "core/navigation/shop_destination.h"
#include "core/panels/control_key.h"
#include "core/panels/page_navigator.h"
#include "core/records/shop_record.h"
#include "core/session/gate_controller.h"
#include "core/sync/list_providers.h"
#include "core/sync/store_providers.h"
#include "features/records/record_card_delegate.h"
#include "features/records/record_list_view.h"
#include "features/rentals/draft_list_model.h"
#include "features/rentals/draft_menus.h"
#include "features/rentals/draft_payment_form.h"
#include "features/rentals/draft_rental_form.h"
#include "features/rentals/draft_return_form.h"
#include "features/rentals/rentals_screen.h"
#include "features/shell/shop_shell.h"
#include "support/loopback_server.h"
#include "support/run_task.h"
#include "support/ui/sandbox_container.h"
#include "support/ui/ui_driver.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <future>
#include <map>

namespace kelbrook {
namespace {

using test::control;

using test::runTask;

std::size_t countOf(const test::LoopbackServer& server, const std::string& method)
{
    // Counts the requests the server recorded with the given HTTP method; for example, a run of
    // three drafts leaves 3 for "POST".
    std::size_t count = 0;
    for (const test::RecordedRequest& r : server.requests())
        count += r.method == method ? 1 : 0;
    return count;
}

// The keys of the drafts' cards shown (items of a view; the buttons' keys begin alike).
QStringList draftCards(QWidget& root)
{
    // Buttons such as "draft_rental" share the "draft_" prefix, so only keys that are items of a
    // view count as cards.
    QStringList keys;
    for (const QString& key : test::keysWithPrefix(root, "draft_"))
        if (test::control(root, key).isItem())
            keys << key;
    return keys;
}

// The rentals screen as the shop frame shows it: the home of a navigator, in a window.
struct RentalsWindow {
    explicit RentalsWindow(ProviderContainer& container)
    {
        // The screen becomes the navigator's home page at depth 0, and forms push pages above it.
        navigator.setHome(new RentalsScreen(container));
        test::showWindow(navigator, {1000, 760});
    }
    // The cast relies on home() still being the RentalsScreen set in the constructor.
    RentalsScreen& screen() { return *static_cast<RentalsScreen*>(navigator.home()); }
    QStringList drafts() { return draftCards(navigator); }
    PageNavigator navigator;
};

class RentalsOffline : public ::testing::Test {
protected:
    // Signed in with the sandbox, the three lists saved once, then the service out of reach.
    void SetUp() override
    {
        // Signs in with the sandbox account; the assertion after it requires that a session
        // exists.
        runTask(container->notifier(gateProvider)
                    .signIn(test::oneShopAccount, test::SandboxShop::password(test::oneShopAccount)));
        ASSERT_TRUE(container->read(sessionProvider).has_value());
        for (const char* path : {"/customers", "/equipment", "/rentals"}) {
            // The subscription keeps each list provider alive until it has a value, which saves
            // that list once; it ends with each loop iteration.
            auto subscription = container->listen(listProvider(path), [] {});
            ASSERT_TRUE(test::waitUntil([&] { return container->read(listProvider(path)).hasValue(); }));
        }
        // From now on every request is refused. Invalidating the three lists makes the next reads
        // fail and fall back to the saved copies.
        shop.service().setFaults({.refuse = true});
        for (const char* path : {"/customers", "/equipment", "/rentals"})
            container->invalidate(listProvider(path));
    }

    test::SandboxShop shop;
    // Initialized after shop, since it reads shop.baseUrl() and members initialize in declaration
    // order.
    std::unique_ptr<ProviderContainer> container = test::makeTestContainer(shop.baseUrl());
};

TEST_F(RentalsOffline, EachFormSavesADraftFromTheSavedListsAndItShowsFirstAsUnsynced)
{
    RentalsWindow w(*container);
    ASSERT_TRUE(test::waitUntil([&] { return control(w.navigator, "cached_list").exists(); }));
    EXPECT_EQ(control(w.navigator, "cached_list").text(), "Showing the last saved list.");
    // Beside it, when the copy was saved (a moment ago, in this computer's time).
    ASSERT_TRUE(test::waitUntil([&] { return control(w.navigator, "cached_list_saved").exists(); }));
    // Accepts "yesterday" as well as "today", so a run that crosses midnight between saving and
    // checking still matches.
    EXPECT_TRUE(QRegularExpression("^saved \\d\\d:\\d\\d (today|yesterday)$")
                    .match(control(w.navigator, "cached_list_saved").text())
                    .hasMatch())
        << control(w.navigator, "cached_list_saved").text().toStdString();
    EXPECT_TRUE(control(w.navigator, "record_3001").exists());
    // With no drafts there is no card and no "drafts" section at all.
    EXPECT_TRUE(w.drafts().isEmpty()); // no drafts: no section at all
    EXPECT_FALSE(control(w.navigator, "drafts").exists());

    // Each case names the button that opens a form, what to check or change on that form, and the
    // title its draft card should carry.
    struct Case {
        const char* button;
        std::function<void(QWidget&)> choose;
        QString title;
    };
    const Case cases[] = {
        {"draft_rental",
         [](QWidget& page) {
             // The rental form offers all 22 saved customers, and the first is preselected.
             EXPECT_EQ(static_cast<QComboBox*>(control(page, "draft_customer").widget())->count(), 22);
             EXPECT_EQ(control(page, "draft_customer").text(), "Suresh Joshi");
             // The dates default to today and tomorrow, formatted by _isoDate.
             EXPECT_EQ(control(page, "draft_starts").text(), _isoDate(QDateTime::currentDateTime()));
             EXPECT_EQ(control(page, "draft_ends").text(), _isoDate(QDateTime::currentDateTime().addDays(1)));
             EXPECT_TRUE(control(page, "draft_customer").hasFocus()); // the first field
         },
         "Suresh Joshi · Bosch GSB 550 Impact Drill"},
        {"draft_return",
         [](QWidget& page) {
             // A rental's item is its title; its customer, mobile and machine are a second line of the
             // open list, and the box's tooltip names it in full.
             auto* rentals = static_cast<QComboBox*>(control(page, "draft_rental_id").widget());
             EXPECT_EQ(control(page, "draft_rental_id").text(), "RN-PN-1001");
             // The box item holds only the rental number; the parties line sits under partiesRole,
             // and the tooltip joins both with " · ".
             EXPECT_EQ(rentals->itemText(0), "RN-PN-1001");
             EXPECT_EQ(rentals->itemData(0, RecordMenu::partiesRole).toString(),
                       "Suresh Joshi · +917129135379 · Bosch GSB 550 Impact Drill (EQ-PN-0001)");
             EXPECT_EQ(rentals->toolTip(),
                       "RN-PN-1001 · Suresh Joshi · +917129135379 · Bosch GSB 550 Impact Drill (EQ-PN-0001)");
             EXPECT_EQ(control(page, "draft_condition").text(), "GOOD");
             auto* box = static_cast<QComboBox*>(control(page, "draft_condition").widget());
             // setCurrentIndex does not emit activated in Qt, so the next line emits it to reach
             // the form the way a user choice would.
             box->setCurrentIndex(box->findText("DAMAGED"));
             emit box->activated(box->currentIndex());
         },
         "Return · RN-PN-1001"},
        {"draft_payment",
         [](QWidget& page) {
             EXPECT_EQ(control(page, "draft_purpose").text(), "RENTAL");
             EXPECT_EQ(control(page, "draft_method").text(), "UPI");
             auto* box = static_cast<QComboBox*>(control(page, "draft_purpose").widget());
             box->setCurrentIndex(box->findText("DEPOSIT"));
             emit box->activated(box->currentIndex());
         },
         "Payment · DEPOSIT"},
    };
    // Counts drafts saved so far; the card count must follow it after each save.
    int saved = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        control(w.navigator, c.button).click();
        // Each button pushes one form page above the screen.
        ASSERT_EQ(w.navigator.depth(), 1);
        QWidget& page = *w.navigator.currentPage();
        ASSERT_TRUE(test::waitUntil([&] { return control(page, "draft_save").exists(); }));
        c.choose(page);
        control(page, "draft_save").click();
        // A successful save pops the form, returning the navigator to depth 0.
        ASSERT_TRUE(test::waitUntil([&] { return w.navigator.depth() == 0; }));
        ++saved;
        ASSERT_TRUE(test::waitUntil([&] { return w.drafts().size() == saved; }));
        // The newest draft is the first card, so it must carry this case's title.
        const test::Control newest = control(w.navigator, w.drafts().first());
        EXPECT_EQ(newest.text(), c.title);
        EXPECT_EQ(newest.index().data(RecordCardDelegate::SubtitleRole).toString(), "Unsynced");
    }
    // Read back newest first: stored[0] is the payment, stored[1] the return, and stored[2] the
    // rental, saved in that reverse order.
    const std::vector<ShopDraft> stored = runTask(container->read(shopStoreProvider)->drafts("1"));
    ASSERT_EQ(stored.size(), 3u);
    // The payment refers to rental 3001 and keeps the default method UPI next to the chosen
    // purpose DEPOSIT.
    EXPECT_EQ(stored[0].payload.dump(), R"({"rental_id":"3001","purpose":"DEPOSIT","method":"UPI"})");
    EXPECT_EQ(stored[1].payload.dump(), R"({"rental_id":"3001","condition":"DAMAGED"})");
    EXPECT_EQ(stored[2].payload["customer_id"], "1001");
    EXPECT_EQ(stored[2].payload["equipment_id"], "2001");
    EXPECT_EQ(stored[2].kind, "rental");
}

// A form opens with the focus in its first field; Tab walks the fields and reaches "Save draft" last,
// so that no Space stores a draft before a field was seen.
TEST_F(RentalsOffline, FormsOpenInTheirFirstFieldAndTabReachesSaveAfterTheFields)
{
    RentalsWindow w(*container);
    ASSERT_TRUE(test::waitUntil([&] { return control(w.navigator, "cached_list").exists(); }));
    for (const char* button : {"draft_rental", "draft_return", "draft_payment"}) {
        SCOPED_TRACE(button);
        control(w.navigator, button).click();
        QWidget& page = *w.navigator.currentPage();
        ASSERT_TRUE(test::waitUntil([&] { return control(page, "draft_save").exists(); }));
        // Lets the form's focus settle before reading the focused widget.
        QCoreApplication::processEvents();
        QWidget* const save = control(page, "draft_save").widget();
        // The widget focused on opening must be a field inside the form, not the save button.
        QWidget* const first = QApplication::focusWidget();
        ASSERT_NE(first, nullptr);
        EXPECT_NE(first, save);
        EXPECT_TRUE(page.isAncestorOf(first));
        EXPECT_TRUE(qobject_cast<QComboBox*>(first) || first->inherits("QLineEdit"))
            << first->metaObject()->className();
        // Starts at 1 for the field that already has the focus. With two fields: Tab reaches the
        // second field (2), Tab again reaches Save (3), and the loop stops. So 3 means at least
        // two fields come before the button.
        int fields = 1;
        for (; fields < 10 && QApplication::focusWidget() != save; ++fields)
            test::pressKey(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), save);
        EXPECT_GE(fields, 3); // every form has at least two fields before its button
        // Pops the form and runs events so the next button is clicked on the screen itself.
        w.navigator.pop();
        QCoreApplication::processEvents();
    }
}

TEST_F(RentalsOffline, RefusedDatesKeepTheFormOpenAsTyped)
{
    RentalsWindow w(*container);
    // Each case gives the typed start and end and the error the form must show.
    struct Case {
        QString starts, ends, error;
    };
    // An end before the start, an empty start, and an end of spaces only; the last counts as
    // missing.
    const Case cases[] = {
        {"2026-12-20", "2026-12-19", "The end is before the start."},
        {"", "2026-12-19", "The draft is missing a required field."},
        {"2026-12-20", "  ", "The draft is missing a required field."},
    };
    control(w.navigator, "draft_rental").click();
    QWidget& page = *w.navigator.currentPage();
    ASSERT_TRUE(test::waitUntil([&] { return control(page, "draft_save").exists(); }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error.toStdString());
        control(page, "draft_starts").type(c.starts);
        control(page, "draft_ends").type(c.ends);
        control(page, "draft_save").click();
        ASSERT_TRUE(test::waitUntil([&] { return control(page, "draft_error").exists(); }));
        // Waits for Save to be usable again, so the next case's click is not lost.
        ASSERT_TRUE(test::waitUntil([&] { return control(page, "draft_save").isEnabled(); }));
        EXPECT_EQ(control(page, "draft_error").text(), c.error);
        // The button's label is back to "Save draft" after the refusal.
        EXPECT_EQ(control(page, "draft_save").text(), "Save draft");
        EXPECT_EQ(control(page, "draft_starts").text(), c.starts);
        // A refused save keeps the form pushed, and the typed start stays as it was.
        EXPECT_EQ(w.navigator.depth(), 1);
    }
    // No refused attempt reached the store.
    EXPECT_TRUE(runTask(container->read(shopStoreProvider)->drafts("1")).empty());
}

TEST(RentalsForms, ListsThatCannotMakeAFormSayWhy)
{
    // Out of reach with nothing saved: the error and "Retry"; an empty list: what to do first.
    test::LoopbackServer server;
    // Customers has one row, equipment is empty, and every other path, rentals among them, answers
    // 503.
    server.setHandler([](const test::RecordedRequest& r) {
        if (r.path == "/api/v1/customers")
            return test::ScriptedResponse{200, R"({"data":[{"id":1,"full_name":"Asha"}]})"};
        if (r.path == "/api/v1/equipment")
            return test::ScriptedResponse{200, R"({"data":[]})"};
        return test::ScriptedResponse{503, ""};
    });
    auto scheduler = std::make_shared<ManualScheduler>();
    auto container = test::makeTestContainer(server.baseUrl(), scheduler);
    container->notifier(gateProvider).open(ShopLogin{"token", "refresh", "Priya", {{"1", "Sharma Tools"}}, {}});

    // A rental needs a customer and a machine. With no equipment, the form shows what to do first
    // and no Save button.
    DraftRentalScreen rental(*container);
    test::showWindow(rental);
    ASSERT_TRUE(test::waitUntil([&] { return control(rental, "empty_state").exists(); }));
    EXPECT_EQ(control(rental, "empty_state").text(), "Save a customer and a machine while online first.");
    EXPECT_FALSE(control(rental, "draft_save").exists());
    // The note and the reason stand together at the top, not spread over the page's height.
    const auto top = [&rental](const char* key) { return control(rental, key).widget()->mapTo(&rental, QPoint()).y(); };
    const QWidget* note = control(rental, "draft_note").widget();
    EXPECT_EQ(top("draft_note"), 0);
    // The reason starts less than 24 px below the note's bottom. For example, a note 40 px tall
    // with the reason at y 52 gives 12.
    EXPECT_LT(top("empty_state") - (note->height()), 24);

    // The return form reads rentals, which answer 503, so it goes through retries before its
    // error.
    DraftReturnScreen back(*container);
    test::showWindow(back);
    // The list keeps failing: every automatic retry, then the error.
    for (int k = 0; k < 20 && !control(back, "error_message").exists(); ++k) {
        test::waitUntil([&] { return scheduler->pendingCount() > 0 || control(back, "error_message").exists(); });
        scheduler->runNext();
    }
    ASSERT_TRUE(test::waitUntil([&] { return control(back, "error_message").exists(); }));
    EXPECT_EQ(control(back, "error_message").text(), "The shop could not be reached.");
    EXPECT_TRUE(control(back, "retry").exists());
}

// While the rentals load, and when they fail, the spinner and the error stand right under the
// buttons rather than at the foot of the page.
TEST(RentalsLayout, SpinnerAndErrorStandUnderTheButtons)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    test::LoopbackServer server;
    // Only rentals are held, for up to ten seconds, and then answered with 503; other lists come
    // back empty.
    server.setHandler([released](const test::RecordedRequest& r) {
        if (r.path != "/api/v1/rentals")
            return test::ScriptedResponse{200, R"({"data":[]})"};
        released.wait_for(std::chrono::seconds(10));
        return test::ScriptedResponse{503, ""};
    });
    auto scheduler = std::make_shared<ManualScheduler>();
    auto container = test::makeTestContainer(server.baseUrl(), scheduler);
    container->notifier(gateProvider).open(ShopLogin{"token", "refresh", "Priya", {{"1", "Sharma Tools"}}, {}});
    RentalsWindow w(*container);
    // Measures from the bottom edge of the "sync_drafts" button down to the top of the given
    // widget, both in navigator coordinates.
    const auto below = [&w](const char* key) {
        const QWidget* buttons = control(w.navigator, "sync_drafts").widget();
        const int buttonsBottom = buttons->mapTo(&w.navigator, QPoint(0, buttons->height())).y();
        return control(w.navigator, key).widget()->mapTo(&w.navigator, QPoint()).y() - buttonsBottom;
    };
    ASSERT_TRUE(test::waitUntil([&] { return control(w.navigator, "loading").exists(); }));
    QCoreApplication::processEvents();
    // The spinner sits between 0 and 80 px below the buttons.
    EXPECT_GE(below("loading"), 0);
    EXPECT_LT(below("loading"), 80);
    release.set_value();
    // Once released, the rentals fail; the held retries are run until the error is shown.
    for (int k = 0; k < 20 && !control(w.navigator, "error_message").exists(); ++k) {
        test::waitUntil(
            [&] { return scheduler->pendingCount() > 0 || control(w.navigator, "error_message").exists(); });
        scheduler->runNext();
    }
    ASSERT_TRUE(test::waitUntil([&] { return control(w.navigator, "error_message").exists(); }));
    QCoreApplication::processEvents();
    EXPECT_GE(below("error_message"), 0);
    EXPECT_LT(below("error_message"), 80);
}

TEST(RentalsDraftLabel, StatusLines)
{
    struct Case {
        std::string status;
        std::optional<std::string> lastError;
        QString label;
    };
    // An unsynced draft shows "Unsynced" whatever its last error. A conflict appends " · " and the
    // error only when the error is non-empty.
    const Case cases[] = {
        {"unsynced", std::nullopt, "Unsynced"},
        {"unsynced", "The shop could not be reached.", "Unsynced"},
        {"conflict", "Machine is not available.", "Conflict · Machine is not available."},
        {"conflict", "", "Conflict"},
        {"conflict", std::nullopt, "Conflict"},
    };
    for (const Case& c : cases) {
        ShopDraft draft;
        draft.status = c.status;
        draft.lastError = c.lastError;
        EXPECT_EQ(_draftLabel(draft), c.label);
    }
}

// The card of each draft: the status line exactly under the title, a waiting draft's reason on a
// line of its own, and one card height for the whole list (three lines once any draft gives a
// reason).
TEST(RentalsDraftCards, EachCardShowsItsStatusLineAndAWaitingDraftsReasonApart)
{
    struct Case {
        std::string status;
        std::optional<std::string> lastError;
        QString subtitle, reason;
    };
    const Case cases[] = {
        {"unsynced", std::nullopt, "Unsynced", ""},
        {"unsynced", "", "Unsynced", ""},
        {"unsynced", "The shop could not be reached.", "Unsynced", "The shop could not be reached."},
        {"conflict", "Machine is not available.", "Conflict · Machine is not available.", ""},
        {"conflict", std::nullopt, "Conflict", ""},
    };
    // Collects every case's draft for the combined model after the loop.
    auto all = std::make_shared<std::vector<ShopDraft>>();
    for (const Case& c : cases) {
        ShopDraft draft;
        // Ids run d0 to d4 from the vector's size, so every card key is distinct.
        draft.id = "d" + std::to_string(all->size());
        draft.title = "Return · RN-" + std::to_string(all->size());
        draft.status = c.status;
        draft.lastError = c.lastError;
        all->push_back(draft);

        // A model holding only this draft shows the third line only when the draft has a reason of
        // its own.
        DraftListModel alone;
        alone.setDrafts(std::make_shared<const std::vector<ShopDraft>>(1, draft));
        const QModelIndex card = alone.index(0, 0);
        SCOPED_TRACE(c.subtitle.toStdString());
        EXPECT_EQ(card.data(Qt::DisplayRole).toString(), QString::fromStdString(draft.title));
        EXPECT_EQ(card.data(RecordCardDelegate::SubtitleRole).toString(), c.subtitle);
        EXPECT_EQ(card.data(RecordCardDelegate::ThirdLineRole).toString(), c.reason);
        EXPECT_EQ(card.data(RecordCardDelegate::ShowsThirdLineRole).toBool(), !c.reason.isEmpty());
        // Each card's control key is "draft_" plus the draft id.
        EXPECT_EQ(card.data(ControlKeyRole).toString(), "draft_" + QString::fromStdString(draft.id));
    }
    DraftListModel model;
    std::shared_ptr<const std::vector<ShopDraft>> shared = all;
    model.setDrafts(shared);
    ASSERT_EQ(model.rowCount(), 5);
    // Two of the five cases are conflicts.
    EXPECT_EQ(model.refusedCount(), 2);
    // One draft has a reason, so every row reports a third line and all cards keep one height.
    for (int row = 0; row < model.rowCount(); ++row)
        EXPECT_TRUE(model.index(row, 0).data(RecordCardDelegate::ShowsThirdLineRole).toBool()) << row;
    // The same list again (a render for another reason) leaves the rows as they are.
    int resets = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    // The same pointer again causes no reset, so views keep their rows and selection.
    model.setDrafts(shared);
    EXPECT_EQ(resets, 0);
    // A null list resets the model to no rows.
    model.setDrafts(nullptr);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(RentalsSendDrafts, SummaryLines)
{
    struct Case {
        DraftRun run;
        QString line;
    };
    const std::string away = "The shop could not be reached.";
    // Counts are given in the order sent, refused, waiting, followed by the waiting drafts'
    // reasons. One shared reason is quoted after the colon, for example {2, 1, 1, {away}} gives "2
    // sent, 1 refused, 1 waiting: the shop could not be reached.". Different reasons, or an empty
    // one, give "each draft says why".
    const Case cases[] = {
        {{}, "No drafts were waiting."},
        {{2, 0, 0, {}}, "2 sent."},
        {{0, 1, 0, {}}, "1 refused."},
        {{2, 1, 1, {away}}, "2 sent, 1 refused, 1 waiting: the shop could not be reached."},
        {{0, 0, 2, {away, away}}, "2 waiting: the shop could not be reached."},
        {{1, 0, 2, {away, "Sign in first."}}, "1 sent, 2 waiting: each draft says why."},
        {{0, 0, 1, {"GSTIN is not set for this shop"}}, "1 waiting: GSTIN is not set for this shop."},
        {{0, 0, 1, {""}}, "1 waiting: each draft says why."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(draftRunSummary(c.run), c.line);
}

TEST(RentalsSendDrafts, EachAnswerLeavesTheDraftsAsTheServiceSaid)
{
    struct Case {
        const char* name;
        test::ScriptedResponse answer;
        QStringList labels; // of the drafts left, newest first
    };
    // Each case scripts the answer to the draft's POST and lists the status lines of the drafts
    // left afterwards.
    const Case cases[] = {
        {"accepted", {200, R"({"data":{"id":9}})"}, {}},
        {"422 with a message",
         {422, R"({"message":"Machine is not available."})"},
         {"Conflict · Machine is not available."}},
        // Without a message the client's own text is recorded as the last error.
        {"422 without a message", {422, ""}, {"Conflict · The shop could not be reached."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LoopbackServer server;
        // Only POSTs get the scripted answer. The rentals list holds rental 3001, and every other
        // GET is empty.
        server.setHandler([&c](const test::RecordedRequest& r) {
            if (r.method == "POST")
                return c.answer;
            if (r.path == "/api/v1/rentals")
                return test::ScriptedResponse{200, R"({"data":[{"id":3001,"number":"RN-1"}]})"};
            return test::ScriptedResponse{200, R"({"data":[]})"};
        });
        auto container = test::makeTestContainer(server.baseUrl());
        container->notifier(gateProvider).open(ShopLogin{"token", "refresh", "Priya", {{"1", "Sharma Tools"}}, {}});
        // The draft is stored before the window opens, so the screen starts with one card.
        runTask(container->read(shopStoreProvider)
                    ->saveDraft("1", "return", Json{{"rental_id", "3001"}, {"condition", "GOOD"}}, "Return · RN-1"));
        RentalsWindow w(*container);
        ASSERT_TRUE(test::waitUntil([&] { return w.drafts().size() == 1; }));
        // Calls the screen's send directly and runs it to its end.
        runTask(w.screen().sendDrafts());
        // An accepted draft leaves no cards; a 422 leaves the draft as a conflict with the
        // message, or with the client's own text when the body is empty.
        ASSERT_TRUE(test::waitUntil([&] {
            QStringList labels;
            for (const QString& key : w.drafts())
                labels << control(w.navigator, key).index().data(RecordCardDelegate::SubtitleRole).toString();
            return labels == c.labels;
        }));
        // Each case posts exactly once, with no retry after a 422.
        EXPECT_EQ(countOf(server, "POST"), 1u);
    }
}

// Three drafts against a service that accepts the first, refuses the second for good and answers
// the third only later, with a failure: the run shows that it works, then one line, and each draft
// that stays shows its status line under its title and, apart from it, why it still waits.
TEST(RentalsSendDrafts, AMixedRunEndsInOneLineAndEachCardShowsItsStatusLine)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    test::LoopbackServer server;
    // GETs return one rental. A POST whose body names "3001" is accepted, one naming "3002" is
    // refused with 422, and any other is held up to ten seconds and then answered with 503.
    server.setHandler([released](const test::RecordedRequest& r) {
        if (r.method != "POST")
            return test::ScriptedResponse{200, R"({"data":[{"id":3001,"number":"RN-1"}]})"};
        if (r.body.find("\"3001\"") != std::string::npos)
            return test::ScriptedResponse{201, R"({"data":{"id":9}})"};
        if (r.body.find("\"3002\"") != std::string::npos)
            return test::ScriptedResponse{422, R"({"message":"Rental closed."})"};
        released.wait_for(std::chrono::seconds(10));
        return test::ScriptedResponse{503, ""};
    });
    auto container = test::makeTestContainer(server.baseUrl());
    container->notifier(gateProvider).open(ShopLogin{"token", "refresh", "Priya", {{"1", "Sharma Tools"}}, {}});
    auto store = container->read(shopStoreProvider);
    // Kept in save order, so saved[2] is the newest draft, the one for rental 3003.
    std::vector<ShopDraft> saved;
    for (const char* rental : {"3001", "3002", "3003"})
        saved.push_back(runTask(store->saveDraft("1", "return", Json{{"rental_id", rental}, {"condition", "GOOD"}},
                                                 std::string("Return · ") + rental)));
    RentalsWindow w(*container);
    ASSERT_TRUE(test::waitUntil([&] { return w.drafts().size() == 3; }));
    EXPECT_FALSE(control(w.navigator, "drafts_summary").exists());
    EXPECT_FALSE(control(w.navigator, "drafts_conflicts").exists()); // nothing refused yet

    control(w.navigator, "sync_drafts").click();
    ASSERT_TRUE(
        test::waitUntil([&] { return control(w.navigator, "drafts_summary").text() == "Sending draft 3 of 3…"; }));
    // The button stays enabled with its usual label during a run.
    EXPECT_TRUE(control(w.navigator, "sync_drafts").isEnabled());
    EXPECT_EQ(control(w.navigator, "sync_drafts").text(), "Send drafts");
    EXPECT_TRUE(control(w.navigator, "drafts_sending").exists());
    control(w.navigator, "sync_drafts").click(); // a second press while running does nothing
    release.set_value();

    const QString summary = "1 sent, 1 refused, 1 waiting: the shop could not be reached.";
    ASSERT_TRUE(test::waitUntil([&] { return control(w.navigator, "drafts_summary").text() == summary; }));
    EXPECT_TRUE(control(w.navigator, "sync_drafts").isEnabled());
    EXPECT_EQ(control(w.navigator, "sync_drafts").text(), "Send drafts");
    EXPECT_FALSE(control(w.navigator, "drafts_sending").exists());
    EXPECT_EQ(countOf(server, "POST"), 3u);
    // The accepted draft is removed, leaving the refused one and the waiting one.
    ASSERT_TRUE(test::waitUntil([&] { return w.drafts().size() == 2; }));
    EXPECT_EQ(control(w.navigator, "drafts_conflicts").text(), "1 refused draft will not be sent.");

    // Under each title the status line, exactly; a waiting draft's reason on a line of its own.
    struct Line {
        const ShopDraft& draft;
        QString subtitle, reason;
    };
    // Newest first: rental 3003, waiting with the reason on its own line, then 3002, refused with
    // the message in its status line.
    const Line lines[] = {
        {saved[2], "Unsynced", "The shop could not be reached."},
        {saved[1], "Conflict · Rental closed.", ""},
    };
    const std::vector<ShopDraft> stored = runTask(store->drafts("1"));
    ASSERT_EQ(stored.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const Line& l = lines[i];
        SCOPED_TRACE(l.draft.title);
        const QString key = "draft_" + QString::fromStdString(l.draft.id);
        EXPECT_EQ(w.drafts().at(static_cast<int>(i)), key); // newest first
        const QModelIndex card = control(w.navigator, key).index();
        EXPECT_EQ(card.data(Qt::DisplayRole).toString(), QString::fromStdString(l.draft.title));
        EXPECT_EQ(card.data(RecordCardDelegate::SubtitleRole).toString(), l.subtitle);
        // The card's status line matches _draftLabel of the stored row, so the card and the store
        // agree.
        EXPECT_EQ(card.data(RecordCardDelegate::SubtitleRole).toString(), _draftLabel(stored[i]));
        EXPECT_EQ(card.data(RecordCardDelegate::ThirdLineRole).toString(), l.reason);
        // The accessible name joins the title, the status line and any reason with ", ".
        const QString spoken = QString::fromStdString(l.draft.title) + ", " + l.subtitle
                               + (l.reason.isEmpty() ? QString() : ", " + l.reason);
        EXPECT_EQ(control(w.navigator, key).accessibleName(), spoken);
    }
}

// A draft's card only shows the draft: a tap, Enter or Space on it, refused or waiting, changes
// nothing on the screen and nothing stored.
TEST(RentalsDrafts, ACardDoesNothingWhenTappedOrEntered)
{
    test::LoopbackServer server;
    server.respond({200, R"({"data":[{"id":3001,"number":"RN-1"}]})"});
    auto container = test::makeTestContainer(server.baseUrl());
    container->notifier(gateProvider).open(ShopLogin{"token", "refresh", "Priya", {{"1", "Sharma Tools"}}, {}});
    auto store = container->read(shopStoreProvider);
    const ShopDraft waiting =
        runTask(store->saveDraft("1", "return", Json{{"rental_id", "3001"}, {"condition", "GOOD"}}, "Return · RN-1"));
    const ShopDraft refused =
        runTask(store->saveDraft("1", "return", Json{{"rental_id", "3002"}, {"condition", "GOOD"}}, "Return · RN-2"));
    // Marks the second draft as a refused conflict, so one card of each kind is tapped.
    runTask(store->noteResult(refused.id, "Rental closed.", "conflict"));
    // A snapshot of both stored rows, compared once every tap and key has run.
    const std::vector<ShopDraft> before = runTask(store->drafts("1"));
    ASSERT_EQ(before.size(), 2u);

    RentalsWindow w(*container);
    ASSERT_TRUE(test::waitUntil([&] { return w.drafts().size() == 2; }));
    ASSERT_TRUE(test::waitUntil([&] { return control(w.navigator, "record_3001").exists(); }));
    // All control keys on screen joined into one string, a fingerprint of what is shown.
    const auto keys = [&w] { return test::keysWithPrefix(w.navigator, "").join(' ').toStdString(); };
    const std::string shown = keys();
    for (const ShopDraft* draft : {&refused, &waiting}) {
        SCOPED_TRACE(draft->status);
        const QString key = "draft_" + QString::fromStdString(draft->id);
        control(w.navigator, key).click();
        QCoreApplication::processEvents();
        EXPECT_EQ(keys(), shown);
        // The keyboard on the card: Enter, then Space.
        const test::Control card = control(w.navigator, key);
        // The card's widget is the view that holds it; focusing that view and selecting the card
        // routes the keys to it.
        auto* view = qobject_cast<QAbstractItemView*>(card.widget());
        ASSERT_NE(view, nullptr);
        view->setFocus(Qt::TabFocusReason);
        view->setCurrentIndex(card.index());
        for (const int key : {Qt::Key_Return, Qt::Key_Space}) {
            test::pressKey(key);
            QCoreApplication::processEvents();
            EXPECT_EQ(keys(), shown);
        }
        // No tap or key pushed a page.
        EXPECT_EQ(w.navigator.depth(), 0);
    }
    EXPECT_EQ(runTask(store->drafts("1")), before); // both rows still in the database, unchanged
    EXPECT_EQ(countOf(server, "POST"), 0u);
}

// One run of sending at a time for the whole program: the Rentals page made again after leaving it
// during a run shows that run's line, a press there starts no second run, and every draft is posted
// once.
TEST(RentalsSendDrafts, APressOnTheRentalsPageMadeAgainDuringARunStartsNoSecondRun)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    test::LoopbackServer server;
    // GETs return empty lists. Every POST is held up to ten seconds and then accepted.
    server.setHandler([released](const test::RecordedRequest& r) {
        if (r.method != "POST")
            return test::ScriptedResponse{200, R"({"data":[]})"};
        released.wait_for(std::chrono::seconds(10));
        return test::ScriptedResponse{201, R"({"data":{"id":9}})"};
    });
    auto container = test::makeTestContainer(server.baseUrl());
    container->notifier(gateProvider).open(ShopLogin{"token", "refresh", "Priya", {{"1", "Sharma Tools"}}, {}});
    auto store = container->read(shopStoreProvider);
    for (const char* rental : {"3001", "3002", "3003"})
        runTask(store->saveDraft("1", "return", Json{{"rental_id", rental}, {"condition", "GOOD"}}, "Return"));
    // Counts POSTs per Idempotency-Key header, so a key sent twice would count 2.
    const auto postsPerKey = [&server] {
        std::map<std::string, int> posts;
        for (const test::RecordedRequest& r : server.requests())
            if (r.method == "POST")
                ++posts[r.header("Idempotency-Key")];
        return posts;
    };
    // Switches the shell to a destination and runs the events that rebuild its page.
    const auto go = [&container](ShopDestination d) {
        container->notifier(destinationProvider).setState(d);
        QCoreApplication::processEvents();
    };

    // The shell is home to a navigator, as in the running program; shell names the same widget.
    PageNavigator navigator; // the shop frame as the root shows it, under the pages it pushes
    navigator.setHome(new ShopShell(*container));
    QWidget& shell = navigator;
    test::showWindow(navigator, {1200, 760});
    go(ShopDestination::rentals);
    ASSERT_TRUE(test::waitUntil([&] { return draftCards(shell).size() == 3; }));
    control(shell, "sync_drafts").click();
    // Exactly one key has been posted, so the run is held on its first draft.
    ASSERT_TRUE(test::waitUntil([&] { return postsPerKey().size() == 1; })); // the first is held
    QPointer<RentalsScreen> pressed = shell.findChild<RentalsScreen*>();
    ASSERT_TRUE(pressed);

    go(ShopDestination::dashboard);
    // Leaving for the dashboard deletes the Rentals page that was pressed.
    ASSERT_TRUE(test::waitUntil([&] { return !pressed; })); // the page that was pressed is gone
    go(ShopDestination::rentals);
    ASSERT_TRUE(test::waitForControl(shell, "sync_drafts"));
    // The new page shows the run still in progress, so that state outlives the page that started
    // it.
    EXPECT_EQ(control(shell, "drafts_summary").text(), "Sending draft 1 of 3…");
    EXPECT_TRUE(control(shell, "drafts_sending").exists());
    control(shell, "sync_drafts").click(); // ignored: a run goes
    // Leaves 200 ms for a second run to post anything before the held answer is released.
    QTest::qWait(200);
    release.set_value();

    ASSERT_TRUE(test::waitUntil([&] { return control(shell, "drafts_summary").text() == "3 sent."; }));
    ASSERT_TRUE(test::waitUntil([&] { return draftCards(shell).isEmpty(); }));
    const std::map<std::string, int> posts = postsPerKey();
    // Three keys each posted once means every draft was sent a single time.
    EXPECT_EQ(posts.size(), 3u);
    for (const auto& [key, count] : posts)
        EXPECT_EQ(count, 1) << key;
}

TEST(RentalsSendDrafts, NothingWaitingSendsNothingAndReloadsBoth)
{
    test::LoopbackServer server;
    server.respond({200, R"({"data":[{"id":3001,"number":"RN-1"}]})"});
    auto container = test::makeTestContainer(server.baseUrl());
    container->notifier(gateProvider).open(ShopLogin{"token", "refresh", "Priya", {{"1", "Sharma Tools"}}, {}});
    RentalsWindow w(*container);
    ASSERT_TRUE(test::waitUntil([&] { return control(w.navigator, "record_3001").exists(); }));
    // GETs counted before the press, so the wait below sees the reload.
    const std::size_t before = countOf(server, "GET");
    control(w.navigator, "sync_drafts").click();
    // With nothing waiting, the press sends no POST but reads again, adding one GET.
    ASSERT_TRUE(test::waitUntil([&] { return countOf(server, "GET") == before + 1; }));
    EXPECT_EQ(countOf(server, "POST"), 0u);
    EXPECT_TRUE(control(w.navigator, "record_3001").exists());
    ASSERT_TRUE(test::waitUntil([&] { return control(w.navigator, "drafts_summary").exists(); }));
    EXPECT_EQ(control(w.navigator, "drafts_summary").text(), "No drafts were waiting.");
}

TEST(RentalsList, TheFilterTypedStaysThroughAReloadOfTheRentals)
{
    test::LoopbackServer server;
    server.respond({200, R"({"data":[{"id":3001,"number":"RN-1","customer_name":"Suresh Joshi"},
                                     {"id":3002,"number":"RN-2","customer_name":"Amit Rao"}]})"});
    auto container = test::makeTestContainer(server.baseUrl());
    container->notifier(gateProvider).open(ShopLogin{"token", "refresh", "Priya", {{"1", "Sharma Tools"}}, {}});
    RentalsWindow w(*container);
    ASSERT_TRUE(test::waitUntil([&] { return control(w.navigator, "record_3002").exists(); }));
    // Focuses the list so that Ctrl+F opens its filter.
    control(w.navigator, "records").widget()->setFocus();
    test::pressKey(Qt::Key_F, Qt::ControlModifier);
    control(w.navigator, "record_filter").type("suresh");
    // The filter matches on customer_name, so RN-2 for Amit Rao disappears.
    ASSERT_TRUE(test::waitUntil([&] { return !control(w.navigator, "record_3002").exists(); }));

    QPointer<RecordListView> earlier = w.navigator.findChild<RecordListView*>();
    container->invalidate(listProvider("/rentals"));
    // The invalidation rebuilds the view, and the QPointer going null shows the old view was
    // deleted.
    ASSERT_TRUE(test::waitUntil([&] { return !earlier; })); // the page made its view again
    ASSERT_TRUE(test::waitUntil([&] { return control(w.navigator, "record_3001").exists(); }));
    // The rebuilt view keeps "suresh", so RN-2 stays hidden.
    EXPECT_EQ(w.navigator.findChild<RecordListView*>()->filterText(), "suresh");
    EXPECT_FALSE(control(w.navigator, "record_3002").exists());
}

TEST(RentalsList, TheFirstRowsOfALongListShowUntilTheWholeListTakesTheirView)
{
    // Builds 400 short rental rows, with commas only between objects.
    std::string answer = R"({"data":[)";
    for (int i = 0; i < 400; ++i)
        answer +=
            (i > 0 ? "," : "") + Json{{"id", "r" + std::to_string(i)}, {"number", "RN-" + std::to_string(i)}}.dump();
    answer += "]}";
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    test::LoopbackServer server;
    // Rentals are held up to ten seconds, then answered with the whole list; other lists come back
    // empty.
    server.setHandler([released, answer](const test::RecordedRequest& r) {
        if (r.path != "/api/v1/rentals")
            return test::ScriptedResponse{200, R"({"data":[]})"};
        released.wait_for(std::chrono::seconds(10));
        return test::ScriptedResponse{200, answer};
    });
    auto container = test::makeTestContainer(server.baseUrl());
    container->notifier(gateProvider).open(ShopLogin{"token", "refresh", "Priya", {{"1", "Sharma Tools"}}, {}});
    // The first rows come from the same text the server will send.
    const std::vector<ShopRecord> all = shopRecords(readDataListText(answer));
    const auto firstRows = std::make_shared<const ShopList>(
        ShopList{std::vector<ShopRecord>(all.begin(), all.begin() + firstObjectsCount), false, std::nullopt});

    RentalsWindow w(*container);
    ASSERT_TRUE(test::waitUntil([&] { return control(w.navigator, "loading").exists(); }));
    QWidget* draftRental = control(w.navigator, "draft_rental").widget();
    // The clerk is on the "draft_rental" button; unlike a RecordPage, this screen must not move
    // that focus to the list.
    draftRental->setFocus();
    // What the reading hands over once it has read the first rows.
    container->notifier(listFirstRowsProvider).show("/rentals", firstRows);
    ASSERT_TRUE(test::waitUntil([&] { return control(w.navigator, "record_r0").exists(); }));
    // The spinner stays until the whole list is in.
    EXPECT_TRUE(control(w.navigator, "loading").exists());
    QPointer<RecordListView> view = w.navigator.findChild<RecordListView*>();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->model()->rowCount(), static_cast<int>(firstObjectsCount));
    // The cards fill the page under the buttons, and the button the clerk is on keeps the focus.
    QCoreApplication::processEvents();
    // The view with the first rows fills the page under the buttons, taller than 300 px.
    EXPECT_GT(view->height(), 300);
    EXPECT_TRUE(draftRental->hasFocus());

    release.set_value();
    ASSERT_TRUE(test::waitUntil([&] { return view && view->model()->rowCount() == 400; }));
    // The whole list lands in the same view, which stays the only one.
    EXPECT_EQ(w.navigator.findChildren<RecordListView*>().size(), 1);
    EXPECT_FALSE(control(w.navigator, "loading").exists());
    // Even after the whole list arrives, the focus stays on the button.
    EXPECT_TRUE(draftRental->hasFocus());
}

} // namespace
} // namespace kelbrook
