/*
 * Drives AsyncPanel through a real widget page and a manual retry scheduler. itemsProvider is a
 * coroutine whose behaviour each test sets through the global Script: whether to wait on the
 * latch, what to throw and what to return. ItemsPage watches the provider through a WatchScope,
 * creates the panel on its first render and afterwards only passes new values to it. The panel's
 * Retry invalidates the provider. The fixture points the global at its own Script for the test's
 * lifetime and runs retries by stepping the scheduler and processing events.
 */
#include "core/api/api_exception.h"
#include "core/json/json_value.h"
#include "core/panels/async_panel.h"
#include "core/panels/cached_list_note.h"
#include "core/panels/page_frame.h"
#include "core/panels/service_call.h"
#include "core/state/manual_scheduler.h"
#include "core/state/provider_container.h"
#include "core/state/retry_policy.h"
#include "core/state/watch_scope.h"
#include "support/ui/ui_driver.h"

#include <QCoro/QCoroSignal>
#include <QLabel>
#include <QTimeZone>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace kelbrook {
namespace {

using Items = std::vector<std::string>;

// Lets a test hold a load in flight and release it.
class Latch : public QObject {
    Q_OBJECT
public:
    // Emitting released resumes a load that is suspended on this latch inside itemsProvider.
    void release() { emit released(); }
signals:
    void released();
};

// What the next load of itemsProvider does.
struct Script {
    // Counts every start of the provider's body: the first load, each automatic retry, each manual
    // retry and each reload.
    int runs = 0;
    // While this is true, each load waits for latch.release() before it fails or returns, so a
    // test can look at the screen in the middle of a load.
    bool hold = false;
    // When this is set, the load rethrows it instead of returning items; it is checked only after
    // any hold ends.
    std::exception_ptr failure;
    Items items;
    Latch latch;
};
// The running test's Script, set in the fixture's constructor and cleared in its destructor. The
// provider dereferences it on every run, so a load must never start while it is null.
Script* script = nullptr;

// Something the provider watches: changing it is a reload, not a refresh.
class Account : public Notifier<int> {
public:
    // Starts at 1; a test sets another value to make the provider rebuild.
    int build() override { return 1; }
};
const NotifierProvider<Account> accountProvider;

// The provider watches accountProvider before anything else, then reads the script once per run. A
// held run can still end in either data or an error, because the failure is checked after the
// wait.
const AsyncProvider<Items> itemsProvider{[](Ref ref) -> QCoro::Task<Items> {
    ref.watch(accountProvider);
    Script* s = script;
    ++s->runs;
    if (s->hold)
        co_await qCoro(&s->latch, &Latch::released);
    if (s->failure)
        std::rethrow_exception(s->failure);
    co_return Items(s->items); // a copy: QCoro moves from a non-const lvalue given to co_return
}};

// A page that shows itemsProvider through an AsyncPanel, as a screen does; its content is a cache
// note and one label with the items.
class ItemsPage : public QWidget {
public:
    // The scope calls render whenever a watched provider changes. The layout must exist before
    // renderNow, because the first render adds the panel to it.
    explicit ItemsPage(ProviderContainer& container) : _scope(container, [this] { render(); })
    {
        new QVBoxLayout(this);
        _scope.renderNow();
    }
    AsyncPanel<Items>* panel() const { return _panel; }
    // Counts calls to the content builder, so a test can tell whether the content was rebuilt.
    int builds = 0;

private:
    // The first render creates the panel with the current value. Later renders only pass the new
    // value, so the same panel, and the controls the test finds in it, survive loads and
    // refreshes.
    void render()
    {
        auto value = _scope.watch(itemsProvider);
        if (_panel) {
            _panel->setValue(value);
            return;
        }
        // The first function decides emptiness: an empty list shows the panel's empty state and
        // the builder is not called. The second function builds the content for a non-empty list.
        _panel = new AsyncPanel<Items>(
            value, [](const Items& items) { return items.empty(); },
            [this](const Items& items) {
                ++builds;
                auto* content = new QWidget;
                auto* layout = new QVBoxLayout(content);
                // Every built content holds a CachedListNote above the label; tests find it under
                // the name cached_list.
                layout->addWidget(new CachedListNote);
                QString text;
                for (const auto& item : items)
                    text += QString::fromStdString(item) + ' ';
                auto* label = new QLabel(text.trimmed());
                label->setObjectName("items");
                layout->addWidget(label);
                return content;
            },
            this);
        // The panel's Retry invalidates the provider. That starts the single new attempt that the
        // first test counts as run 12.
        connect(_panel, &AsyncPanelBase::retryRequested, this,
                [this] { _scope.container().invalidate(itemsProvider); });
        layout()->addWidget(_panel);
    }

    // Null until the first render creates the panel; later renders use it to decide between
    // creating and updating.
    AsyncPanel<Items>* _panel = nullptr;
    WatchScope _scope;
};

class AsyncPanelTest : public ::testing::Test {
protected:
    // Points the global script at this test's Script before any page or load exists.
    AsyncPanelTest() { script = &_script; }
    ~AsyncPanelTest() override { script = nullptr; }

    bool spinnerShown() { return test::control(*page, "loading").exists(); }
    bool errorShown() { return test::control(*page, "error_message").exists(); }
    QString shownItems() { return test::control(*page, "items").text(); }
    // Processes pending events once, letting resumed coroutines and queued renders run.
    void settle() { QCoreApplication::processEvents(); }
    // Runs every waiting automatic retry; gives the waits in order.
    std::vector<std::chrono::milliseconds> runRetries()
    {
        std::vector<std::chrono::milliseconds> waits;
        // runNext runs the earliest queued retry and gives its wait, or nothing when the queue is
        // empty. A failing retry queues the next one, so this loops until none is left.
        while (auto wait = scheduler->runNext()) {
            waits.push_back(*wait);
            settle();
        }
        return waits;
    }

    Script _script;
    // Retry waits are only queued here and run when a test calls runNext, so the tests never sleep
    // through the back-off.
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    // The container takes the scheduler, so its automatic retries are queued there.
    ProviderContainer container{{}, scheduler};
    std::unique_ptr<ItemsPage> page;
};

TEST_F(AsyncPanelTest, FirstLoadFailureKeepsTheSpinnerThroughTheRetriesThenShowsTheError)
{
    _script.failure = std::make_exception_ptr(ApiException(503, "The counter is closed for stock-taking."));
    page = std::make_unique<ItemsPage>(container);
    test::showWindow(*page, {600, 400});
    EXPECT_TRUE(spinnerShown());

    // The waits double from 200 ms up to a cap of 6400 ms, ten in all. 200+400+800+1600+3200 makes
    // 6200 and five waits of 6400 make 32000, so the clock ends at 38200 ms. That is eleven runs:
    // the first load and ten retries.
    const std::vector<std::chrono::milliseconds> expected{200ms,  400ms,  800ms,  1600ms, 3200ms,
                                                          6400ms, 6400ms, 6400ms, 6400ms, 6400ms};
    for (std::size_t k = 0; k < expected.size(); ++k) {
        // Only one retry is queued at a time, and it carries the next wait in the sequence.
        ASSERT_EQ(scheduler->pendingDelays(), std::vector<std::chrono::milliseconds>{expected[k]}) << k;
        scheduler->runNext();
        settle();
        // No retry follows the tenth, so the screen is checked afterwards for the error instead of
        // the spinner.
        if (k + 1 < expected.size()) {
            EXPECT_TRUE(spinnerShown()) << "after retry " << k + 1;
            EXPECT_FALSE(errorShown()) << "after retry " << k + 1;
        }
    }
    EXPECT_EQ(scheduler->now(), 38200ms);
    EXPECT_EQ(_script.runs, 11);
    ASSERT_TRUE(test::waitUntil([&] { return errorShown(); }));
    EXPECT_FALSE(spinnerShown());
    EXPECT_EQ(test::control(*page, "error_message").text(), "The counter is closed for stock-taking.");
    EXPECT_EQ(test::control(*page, "retry").text(), "Retry");
    // Once the error stands, nothing is left queued.
    EXPECT_EQ(scheduler->pendingCount(), 0u);

    // "Retry" makes one new attempt; its earlier error stays on screen until the attempt ends.
    _script.failure = nullptr;
    _script.hold = true;
    _script.items = {"JCB 3DX", "Plate compactor"};
    test::control(*page, "retry").click();
    settle();
    EXPECT_EQ(_script.runs, 12);
    EXPECT_TRUE(errorShown());
    EXPECT_FALSE(spinnerShown());
    _script.latch.release();
    ASSERT_TRUE(test::waitUntil([&] { return !shownItems().isEmpty(); }));
    EXPECT_EQ(shownItems(), "JCB 3DX Plate compactor");
    EXPECT_FALSE(errorShown());
}

// A refresh by invalidate keeps the old list without a spinner until the new list arrives. A
// failing refresh keeps the data through nine retries and shows the error only after the tenth.
TEST_F(AsyncPanelTest, RefreshKeepsTheEarlierDataUntilTheNewResultThenAStandingFailureReplacesIt)
{
    _script.items = {"Breaker"};
    page = std::make_unique<ItemsPage>(container);
    test::showWindow(*page, {600, 400});
    ASSERT_TRUE(test::waitUntil([&] { return shownItems() == "Breaker"; }));

    _script.hold = true;
    _script.items = {"Breaker", "Mixer"};
    container.invalidate(itemsProvider);
    settle();
    EXPECT_EQ(shownItems(), "Breaker");
    EXPECT_FALSE(spinnerShown());
    _script.latch.release();
    ASSERT_TRUE(test::waitUntil([&] { return shownItems() == "Breaker Mixer"; }));

    // A refresh that fails keeps the data through every retry; the error comes when it stands.
    _script.hold = false;
    _script.failure = std::make_exception_ptr(ApiException(0, "The shop could not be reached."));
    container.invalidate(itemsProvider);
    settle();
    // These are the same ten retries as in the first test; the data stays on screen until the last
    // one has failed.
    for (int k = 0; k < 10; ++k) {
        ASSERT_TRUE(scheduler->runNext().has_value());
        settle();
        if (k < 9) {
            EXPECT_EQ(shownItems(), "Breaker Mixer") << "after retry " << k + 1;
        }
    }
    ASSERT_TRUE(test::waitUntil([&] { return errorShown(); }));
    EXPECT_FALSE(test::control(*page, "items").exists());
    EXPECT_EQ(test::control(*page, "error_message").text(), "The shop could not be reached.");
}

TEST_F(AsyncPanelTest, AReloadAfterADependencyChangeShowsTheSpinner)
{
    _script.items = {"Scaffold"};
    page = std::make_unique<ItemsPage>(container);
    test::showWindow(*page, {600, 400});
    ASSERT_TRUE(test::waitUntil([&] { return shownItems() == "Scaffold"; }));

    _script.hold = true;
    // Changing the watched value starts a new held load; the old list disappears and the spinner
    // shows until the latch is released.
    container.notifier(accountProvider).setState(2);
    ASSERT_TRUE(test::waitUntil([&] { return spinnerShown(); }));
    EXPECT_FALSE(test::control(*page, "items").exists());
    _script.latch.release();
    ASSERT_TRUE(test::waitUntil([&] { return shownItems() == "Scaffold"; }));
}

// Every failure that is not an ApiException shows the shop message, including a JSON type error
// and a thrown int that is not an exception class.
TEST_F(AsyncPanelTest, FailuresOtherThanTheServicesReadAsTheShopCouldNotBeReached)
{
    struct Case {
        const char* name;
        std::exception_ptr failure;
    };
    const std::vector<Case> cases{
        {"runtime error", std::make_exception_ptr(std::runtime_error("connection reset by peer (fd 12)"))},
        {"logic error", std::make_exception_ptr(std::logic_error("index 7 out of range"))},
        {"json type error",
         [] {
             try {
                 (void)Json::parse(R"({"id": true})")["id"].get<std::string>();
             } catch (...) {
                 return std::current_exception();
             }
             return std::exception_ptr();
         }()},
        {"not an exception class", std::make_exception_ptr(42)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _script.failure = c.failure;
        // Each case builds a fresh page and runs through all the retries before the error can
        // show.
        page = std::make_unique<ItemsPage>(container);
        test::showWindow(*page, {600, 400});
        runRetries();
        ASSERT_TRUE(test::waitUntil([&] { return errorShown(); }));
        EXPECT_EQ(test::control(*page, "error_message").text(), "The shop could not be reached.");
        page.reset(); // nothing watches the provider any more: it is discarded
        settle();
    }
}

// An empty list shows the empty state and never calls the builder. A later non-empty list builds
// content that holds the note.
TEST_F(AsyncPanelTest, EmptyDataShowsNothingHereYetInsteadOfTheContent)
{
    page = std::make_unique<ItemsPage>(container);
    test::showWindow(*page, {600, 400});
    ASSERT_TRUE(test::waitUntil([&] { return test::control(*page, "empty_state").exists(); }));
    EXPECT_EQ(test::control(*page, "empty_state").text(), "Nothing here yet.");
    EXPECT_FALSE(test::control(*page, "items").exists());
    EXPECT_FALSE(test::control(*page, "cached_list").exists());
    EXPECT_EQ(page->builds, 0);

    _script.items = {"Generator 5 kVA"};
    container.invalidate(itemsProvider);
    ASSERT_TRUE(test::waitUntil([&] { return shownItems() == "Generator 5 kVA"; }));
    EXPECT_FALSE(test::control(*page, "empty_state").exists());
    EXPECT_TRUE(test::control(*page, "cached_list").exists());

    // Renders with the same data do not rebuild the content.
    const int builds = page->builds;
    // This sets the value directly on the panel, not through the provider, and the data equals
    // what is already shown.
    page->panel()->setValue(AsyncValue<Items>::data({"Generator 5 kVA"}));
    EXPECT_EQ(page->builds, builds);
}

// An error panel inside a PageFrame stays short and spans the frame's width minus its side
// margins. Its Retry button, and later the spinner, are centred within 2 pixels.
TEST(AsyncPanelLayout, TakesOnlyTheHeightOfItsContentCentredAcrossTheWidth)
{
    auto* panel = new AsyncPanel<Items>(
        AsyncValue<Items>::error(std::make_exception_ptr(ApiException::signInFirst())),
        [](const Items&) { return false; }, [](const Items&) { return new QLabel; });
    PageFrame frame("Rentals", panel);
    test::showWindow(frame, {800, 700});
    auto retry = test::control(frame, "retry");
    ASSERT_TRUE(retry.exists());
    EXPECT_EQ(test::control(frame, "error_message").text(), "Sign in first.");
    EXPECT_LT(panel->height(), 300);
    EXPECT_EQ(panel->width() + 48, frame.width()); // the frame's side margins only
    const QPoint centre = retry.widget()->mapTo(&frame, retry.widget()->rect().center());
    EXPECT_NEAR(centre.x(), frame.width() / 2, 2);

    // The same panel switches from error to loading, and the spinner replaces the error and Retry.
    panel->setValue(AsyncValue<Items>::loading());
    auto spinner = test::control(frame, "loading");
    ASSERT_TRUE(spinner.exists());
    const QPoint spinnerCentre = spinner.widget()->mapTo(&frame, spinner.widget()->rect().center());
    EXPECT_NEAR(spinnerCentre.x(), frame.width() / 2, 2);
    EXPECT_LT(panel->height(), 200);
}

// A failure that says another try will not mend it, worded for the user.
class StoreGone : public std::runtime_error, public PermanentFailure {
public:
    // The message serves as the shown text through what().
    StoreGone() : std::runtime_error("The local store could not be opened.") {}
    std::string shownText() const override { return what(); }
};

// serviceFailureText gives an ApiException's message and a PermanentFailure's shownText. Any other
// exception, and a null pointer, give the shop message.
TEST(ServiceFailureText, ThePermanentFailuresOwnTextTheServicesMessageOrTheShop)
{
    struct Case {
        std::exception_ptr error;
        QString text;
    };
    const Case cases[] = {
        {std::make_exception_ptr(ApiException(422, "Pick a machine.")), "Pick a machine."},
        {std::make_exception_ptr(StoreGone()), "The local store could not be opened."},
        {std::make_exception_ptr(std::runtime_error("disk I/O error")), "The shop could not be reached."},
        {nullptr, "The shop could not be reached."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(serviceFailureText(c.error), c.text);
    // isRetryable refuses a PermanentFailure, even though StoreGone is also a runtime_error.
    EXPECT_FALSE(isRetryable(std::make_exception_ptr(StoreGone())));
}

// savedText compares the saved time with the given now. A time on the same day reads as the time
// and "today", and a time on the day before reads as "yesterday". Anything else, earlier or later,
// reads as the day, short month, year and time.
TEST(CachedListNoteText, SavedTimeReadsAsTodayYesterdayOrADate)
{
    // Both times are built in one named zone, so the day boundaries under test do not depend on
    // the machine's zone.
    const QTimeZone india("Asia/Kolkata");
    const QDateTime now(QDate(2026, 12, 15), QTime(9, 30), india);
    struct Case {
        QDateTime saved;
        QString text;
    };
    const Case cases[] = {
        {QDateTime(QDate(2026, 12, 15), QTime(0, 5), india), "saved 00:05 today"},
        {QDateTime(QDate(2026, 12, 15), QTime(14, 5), india), "saved 14:05 today"}, // later today (clock moved)
        {QDateTime(QDate(2026, 12, 14), QTime(23, 59), india), "saved 23:59 yesterday"},
        {QDateTime(QDate(2026, 12, 13), QTime(14, 5), india), "saved 13 Dec 2026, 14:05"},
        {QDateTime(QDate(2025, 1, 2), QTime(8, 0), india), "saved 2 Jan 2025, 08:00"},
        {QDateTime(QDate(2026, 12, 16), QTime(8, 0), india), "saved 16 Dec 2026, 08:00"}, // ahead of this clock
    };
    for (const Case& c : cases)
        EXPECT_EQ(CachedListNote::savedText(c.saved, now), c.text) << c.text.toStdString();
}

// The note's fixed text shows at once. Its saved part appears only after setSavedAt is given a
// time, and goes again when it is given nullopt.
TEST(CachedListNoteText, TheSavedPartShowsOnlyOnceKnown)
{
    CachedListNote note;
    test::showWindow(note, {400, 60});
    EXPECT_EQ(test::control(note, "cached_list").text(), "Showing the last saved list.");
    EXPECT_FALSE(test::control(note, "cached_list_saved").exists());
    // The exact text depends on the current clock, so only its start is checked.
    note.setSavedAt(QDateTime::currentDateTime().addSecs(-60));
    ASSERT_TRUE(test::control(note, "cached_list_saved").exists());
    EXPECT_TRUE(test::control(note, "cached_list_saved").text().startsWith("saved "));
    note.setSavedAt(std::nullopt);
    EXPECT_FALSE(test::control(note, "cached_list_saved").exists());
}

} // namespace
} // namespace kelbrook

#include "async_panel_test.moc"
