// Asynchronous providers and families: loading/refresh/reload, late results, auto-dispose and the
// automatic retry rule, driven by the manual scheduler.

#include "core/state/manual_scheduler.h"
#include "core/state/provider_container.h"
#include "state_test_support.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace std::chrono_literals;

namespace kelbrook {
namespace {

using test::Loads;
using Delays = std::vector<std::chrono::milliseconds>;

// KeyController's state starts as "a". The family watches it, so setting a new state is the
// dependency change that forces a reload, and that state becomes the suffix of every load key,
// such as "p/b".
class KeyController : public Notifier<std::string> {
public:
    std::string build() override { return "a"; }
};

struct Fixture {
    Loads<int> loads; // first: outlives the container, ends unfinished runs
    NotifierProvider<KeyController> dependency;
    // The body watches the dependency before it awaits the load, so the recorded key joins the
    // member key and the dependency's current state: key "/rentals" with state "a" gives
    // "/rentals/a".
    AsyncFamily<int> family{[this](Ref ref, std::string key) -> QCoro::Task<int> {
        auto dep = ref.watch(dependency);
        co_return co_await loads.run(key + "/" + dep);
    }};
    // A keyless asynchronous provider whose load is always recorded under "single".
    AsyncProvider<int> single{[this](Ref) -> QCoro::Task<int> { co_return co_await loads.run("single"); }};
    // Retries are only queued on this scheduler and run when a test calls runNext, so time moves
    // only under the test's control: now() reaches 38200ms after the ten waits of the retry rule.
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    ProviderContainer container{{}, scheduler};
    // Counts listener calls made through watchMember; tests compare it to show which state changes
    // became visible.
    int told = 0;

    // The returned Subscription keeps the member alive; cancelling it discards an asynchronous
    // member together with its waiting retry.
    Subscription watchMember(const std::string& key)
    {
        return container.listen(family(key), [this] { ++told; });
    }
    // Reads without subscribing, so for a member nobody watches it creates the member and discards
    // it again.
    AsyncValue<int> value(const std::string& key) { return container.read(family(key)); }
};

TEST(AsyncProvider, LoadsThenHoldsData)
{
    Fixture f;
    auto s = f.watchMember("/rentals");
    auto v = f.value("/rentals");
    EXPECT_TRUE(v.isLoading());
    EXPECT_TRUE(v.showsSpinner());
    EXPECT_FALSE(v.hasValue());
    // Subscribing starts the load at once, before any result, and its key combines the member key
    // with the dependency state "a".
    ASSERT_EQ(f.loads.count(), 1u);
    EXPECT_EQ(f.loads.keys()[0], "/rentals/a");

    f.loads.succeedLast(42);
    v = f.value("/rentals");
    EXPECT_FALSE(v.isLoading());
    EXPECT_EQ(v.value(), 42);
    // Only the arrival of 42 notified; entering the first loading state did not.
    EXPECT_EQ(f.told, 1);

    // Another watcher of the same member shares it: no second load.
    auto s2 = f.watchMember("/rentals");
    EXPECT_EQ(f.loads.count(), 1u);
}

TEST(AsyncProvider, InvalidateIsARefreshThatKeepsTheEarlierResult)
{
    Fixture f;
    auto s = f.watchMember("p");
    f.loads.succeedLast(1);

    // Invalidation keeps the earlier data, so the state is refreshing rather than reloading and no
    // spinner is shown.
    f.container.invalidate(f.family("p"));
    auto v = f.value("p");
    EXPECT_TRUE(v.isLoading());
    EXPECT_TRUE(v.isRefreshing());
    EXPECT_FALSE(v.isReloading());
    EXPECT_FALSE(v.showsSpinner());
    EXPECT_EQ(v.value(), 1) << "earlier data stays visible";
    // The switch into refreshing is itself a notification, unlike the first load's loading state.
    EXPECT_EQ(f.told, 2);

    f.loads.succeedLast(2);
    EXPECT_EQ(f.value("p").value(), 2);
    EXPECT_FALSE(f.value("p").isRefreshing());

    // A refresh of an error keeps the error visible until the new result.
    f.container.invalidate(f.family("p"));
    f.loads.failLast(std::logic_error("broken")); // not retried: stands at once
    ASSERT_TRUE(f.value("p").hasError());
    // This refresh starts from an error rather than from data, and the error stays visible while
    // it runs.
    f.container.invalidate(f.family("p"));
    v = f.value("p");
    EXPECT_TRUE(v.isRefreshing());
    EXPECT_TRUE(v.hasError());
    f.loads.succeedLast(3);
    v = f.value("p");
    EXPECT_FALSE(v.hasError());
    EXPECT_EQ(v.value(), 3);
}

TEST(AsyncProvider, DependencyChangeIsAReloadShownAsLoading)
{
    Fixture f;
    auto s = f.watchMember("p");
    f.loads.succeedLast(1);

    // Changing the watched state re-runs the body with key "p/b"; unlike invalidate, the earlier
    // value is dropped, so the state is a reload with a spinner.
    f.container.notifier(f.dependency).setState("b");
    auto v = f.value("p");
    EXPECT_TRUE(v.isLoading());
    EXPECT_TRUE(v.isReloading());
    EXPECT_FALSE(v.isRefreshing());
    EXPECT_TRUE(v.showsSpinner());
    EXPECT_FALSE(v.hasValue()) << "the earlier result belongs to the old dependency";
    ASSERT_EQ(f.loads.count(), 2u);
    EXPECT_EQ(f.loads.keys()[1], "p/b");

    f.loads.succeedLast(2);
    EXPECT_EQ(f.value("p").value(), 2);
}

TEST(AsyncProvider, LateResultsAreDropped)
{
    Fixture f;
    auto s = f.watchMember("p");
    // Recomputed by an invalidation while the first load runs: the first result is dropped.
    f.container.invalidate(f.family("p"));
    // The invalidation started a second load while the first was pending; only the newest run's
    // result is accepted, so at(0)'s 111 leaves the member loading.
    ASSERT_EQ(f.loads.count(), 2u);
    f.loads.at(0).succeed(111);
    EXPECT_TRUE(f.value("p").isLoading());
    f.loads.at(1).succeed(2);
    EXPECT_EQ(f.value("p").value(), 2);

    // Recomputed by a dependency change while a refresh runs: the old run's failure is dropped
    // (no retry is scheduled for it) and so is a success.
    f.container.invalidate(f.family("p"));
    // The invalidation started load 2 and this dependency change starts load 3, making load 2 a
    // stale refresh.
    f.container.notifier(f.dependency).setState("b");
    ASSERT_EQ(f.loads.count(), 4u);
    f.loads.at(2).fail(std::make_exception_ptr(std::runtime_error("late")));
    // No pending retry shows that a stale run's failure schedules nothing.
    EXPECT_EQ(f.scheduler->pendingCount(), 0u);
    EXPECT_TRUE(f.value("p").isReloading());

    // Discarded while loading: the result arrives into nothing.
    s.cancel();
    // Cancelling the only subscription while load 3 runs discards the member immediately, so its
    // late success notifies nobody and recreates nothing.
    EXPECT_FALSE(f.container.exists(f.family("p")));
    int before = f.told;
    f.loads.succeedLast(9);
    EXPECT_EQ(f.told, before);
    EXPECT_FALSE(f.container.exists(f.family("p")));
}

TEST(AsyncProvider, DiscardedWhenUnwatchedAndStartedAfreshWhenWatchedAgain)
{
    Fixture f;
    auto s = f.watchMember("p");
    f.loads.failLast(std::runtime_error("down"));
    // The first failure queued a 200ms retry; running it starts the second load, whose failure
    // queues 400ms because the member keeps its retry count.
    f.scheduler->runNext();
    f.loads.failLast(std::runtime_error("down"));
    EXPECT_EQ(f.scheduler->pendingDelays(), (Delays{400ms}));

    s.cancel();
    EXPECT_FALSE(f.container.exists(f.family("p")));
    EXPECT_EQ(f.scheduler->pendingCount(), 0u) << "the waiting retry went with it";

    s = f.watchMember("p");
    EXPECT_EQ(f.loads.count(), 3u) << "a fresh load";
    f.loads.failLast(std::runtime_error("down"));
    EXPECT_EQ(f.scheduler->pendingDelays(), (Delays{200ms})) << "retry count starts at 0 again";

    // An asynchronous provider watched by another provider lives while that one watches it.
    Provider<bool> loaded{[&](Ref ref) { return ref.watch(f.single).hasValue(); }};
    // loaded is a plain provider that watches single, which keeps single alive with no direct
    // listener; its value turns true once single's load succeeds.
    EXPECT_FALSE(f.container.read(loaded));
    EXPECT_TRUE(f.container.exists(f.single));
    f.loads.succeedLast(5);
    EXPECT_TRUE(f.container.read(loaded));

    // Read alone (nothing watching), a member is created and discarded again.
    f.value("other");
    EXPECT_FALSE(f.container.exists(f.family("other")));
}

TEST(AsyncProvider, RetryScheduleWaitsAsTheRuleSaysThenTheFailureStands)
{
    Fixture f;
    auto s = f.watchMember("p");
    // The waits double from 200ms and stop at 6400ms, one for each of the ten allowed retries.
    const Delays expected{200ms, 400ms, 800ms, 1600ms, 3200ms, 6400ms, 6400ms, 6400ms, 6400ms, 6400ms};
    for (std::size_t k = 0; k < expected.size(); ++k) {
        f.loads.failLast(std::runtime_error("down"));
        ASSERT_EQ(f.scheduler->pendingDelays(), (Delays{expected[k]})) << "retry " << k + 1;
        auto v = f.value("p");
        // While a retry waits, the value stays loading with a spinner and no error, so failures
        // during retries stay hidden.
        EXPECT_TRUE(v.isLoading() && v.showsSpinner() && !v.hasError()) << "still loading while waiting";
        // runNext returns the delay of the retry it ran.
        EXPECT_EQ(f.scheduler->runNext(), expected[k]);
        EXPECT_TRUE(f.value("p").showsSpinner()) << "and while the retry runs";
    }
    EXPECT_EQ(f.loads.count(), 11u) << "the first load and ten re-runs";
    EXPECT_EQ(f.told, 0) << "no change was visible during the retries";
    // With all ten retries used, the eleventh failure schedules nothing and becomes the visible
    // error.
    f.loads.failLast(std::runtime_error("down"));
    EXPECT_EQ(f.scheduler->pendingCount(), 0u);
    // 200+400+800+1600+3200 is 6200, plus 5×6400 gives 38200ms.
    EXPECT_EQ(f.scheduler->now(), 38200ms);
    auto v = f.value("p");
    EXPECT_FALSE(v.isLoading());
    EXPECT_TRUE(v.hasError());
    EXPECT_EQ(f.told, 1);

    // With the re-runs spent, each invalidation makes exactly one attempt.
    f.container.invalidate(f.family("p"));
    f.loads.failLast(std::runtime_error("down"));
    EXPECT_EQ(f.scheduler->pendingCount(), 0u);
    EXPECT_TRUE(f.value("p").hasError());
    EXPECT_EQ(f.loads.count(), 12u);
}

TEST(AsyncProvider, RetryCountSurvivesSuccessAndInvalidationButNotADependencyChange)
{
    Fixture f;
    auto s = f.watchMember("p");
    f.loads.failLast(std::runtime_error("down"));
    EXPECT_EQ(f.scheduler->runNext(), 200ms);
    f.loads.succeedLast(1); // count stays 1

    f.container.invalidate(f.family("p"));
    // One retry was used before the success, so this failure is the second retry and waits 400ms.
    f.loads.failLast(std::runtime_error("down"));
    EXPECT_EQ(f.scheduler->pendingDelays(), (Delays{400ms})) << "not reset by a success";

    f.container.invalidate(f.family("p")); // cancels the waiting retry, loads now
    EXPECT_EQ(f.scheduler->pendingCount(), 0u);
    f.loads.failLast(std::runtime_error("down"));
    EXPECT_EQ(f.scheduler->pendingDelays(), (Delays{800ms})) << "not reset by an invalidation";

    f.container.notifier(f.dependency).setState("b");
    // The dependency change also cancels the waiting 800ms retry and starts a fresh load with the
    // count reset.
    EXPECT_EQ(f.scheduler->pendingCount(), 0u);
    f.loads.failLast(std::runtime_error("down"));
    EXPECT_EQ(f.scheduler->pendingDelays(), (Delays{200ms})) << "reset by a dependency change";
}

TEST(AsyncProvider, RetriesOfARefreshKeepTheEarlierDataUntilTheFailureStands)
{
    Fixture f;
    auto s = f.watchMember("p");
    f.loads.succeedLast(7);
    f.container.invalidate(f.family("p"));
    // Each failure here schedules a retry while the refresh keeps showing 7.
    for (int k = 0; k < maxAutomaticRetries; ++k) {
        f.loads.failLast(std::runtime_error("down"));
        auto v = f.value("p");
        ASSERT_TRUE(v.isRefreshing());
        ASSERT_EQ(v.value(), 7);
        f.scheduler->runNext();
    }
    // The failure after the last retry replaces the data with the error.
    f.loads.failLast(std::runtime_error("down"));
    auto v = f.value("p");
    EXPECT_FALSE(v.isLoading());
    EXPECT_TRUE(v.hasError());
    EXPECT_FALSE(v.hasValue()) << "the error takes the place of the data";
}

TEST(AsyncProvider, ProgrammingErrorsStandAtOnce)
{
    Fixture f;
    auto s = f.watchMember("p");
    // out_of_range is one of the errors that isRetryable rejects, so no retry is queued.
    f.loads.failLast(std::out_of_range("index"));
    EXPECT_EQ(f.scheduler->pendingCount(), 0u);
    EXPECT_TRUE(f.value("p").hasError());

    // A body that watches a failed plain provider gets the dependency wrapper: not retried.
    Provider<int> broken{[](Ref) -> int { throw std::runtime_error("no"); }};
    // broken's throw reaches this body through ref.watch as a DependencyFailure, which isRetryable
    // rejects, so the error stands with no retry.
    AsyncProvider<int> above{[&](Ref ref) -> QCoro::Task<int> { co_return ref.watch(broken); }};
    auto s2 = f.container.listen(above, [] {});
    auto v = f.container.read(above);
    ASSERT_TRUE(v.hasError());
    EXPECT_THROW(std::rethrow_exception(v.error()), DependencyFailure);
    EXPECT_EQ(f.scheduler->pendingCount(), 0u);
}

TEST(AsyncProvider, FamilyAndAsyncOverridesReplaceTheBody)
{
    Fixture f;
    AsyncFamily<int> lengths{[](Ref, std::string key) -> QCoro::Task<int> { co_return static_cast<int>(key.size()); }};
    // Overrides apply only in this container: lengths("abc") gives 3×10 = 30 and single gives 5
    // without touching loads, so no load is recorded.
    ProviderContainer container({lengths.overrideWith([](Ref, std::string key) -> QCoro::Task<int> {
                                     co_return static_cast<int>(key.size()) * 10;
                                 }),
                                 f.single.overrideWith([](Ref) -> QCoro::Task<int> { co_return 5; })},
                                f.scheduler);
    auto s1 = container.listen(lengths("abc"), [] {});
    auto s2 = container.listen(f.single, [] {});
    EXPECT_EQ(container.read(lengths("abc")).value(), 30);
    EXPECT_EQ(container.read(f.single).value(), 5);
    EXPECT_EQ(f.loads.count(), 0u);
}

TEST(AsyncProvider, ContainerMayGoWhileLoadsRun)
{
    // Declared before the container's scope so the pending load can still be completed after the
    // container is destroyed.
    Loads<int> loads;
    AsyncProvider<int> slow{[&](Ref ref) -> QCoro::Task<int> {
        int v = co_await loads.run();
        // By the time the load resumes, the container has been destroyed, so ref reports that it
        // is no longer mounted.
        EXPECT_FALSE(ref.mounted());
        co_return v;
    }};
    auto scheduler = std::make_shared<ManualScheduler>();
    {
        ProviderContainer container({}, scheduler);
        auto s = container.listen(slow, [] {});
        loads.failLast(std::runtime_error("down"));
        EXPECT_EQ(scheduler->pendingCount(), 1u);
        // retry runs and stays in flight while the container goes
        scheduler->runNext();
    }
    EXPECT_EQ(scheduler->pendingCount(), 0u);
    loads.succeedLast(1); // resumes into nothing
}

} // namespace
} // namespace kelbrook
