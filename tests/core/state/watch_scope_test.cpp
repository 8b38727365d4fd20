// The screens' helper: coalesced, queued render passes and dropping what is no longer watched.

#include "core/state/manual_scheduler.h"
#include "core/state/watch_scope.h"
#include "state_test_support.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace kelbrook {
namespace {

// Its state starts as "/rentals", so the first list member a render watches is list("/rentals");
// tests move it with setState.
class PathController : public Notifier<std::string> {
public:
    std::string build() override { return "/rentals"; }
};

struct Screen {
    test::Loads<int> loads;
    NotifierProvider<PathController> path;
    // Each load of a list member starts one run in loads under its key, so a test finishes that
    // load by settling the last run.
    AsyncFamily<int> list{[this](Ref, std::string key) -> QCoro::Task<int> { co_return co_await loads.run(key); }};
    // With a ManualScheduler, nothing timed in the container runs unless a test steps it.
    ProviderContainer container{{}, std::make_shared<ManualScheduler>()};
    int renders = 0;
    std::optional<AsyncValue<int>> shown;
    // Declared after everything render reads, so those members exist when the scope is built and
    // first renders.
    std::unique_ptr<WatchScope> scope = std::make_unique<WatchScope>(container, [this] { render(); });

    void render()
    {
        ++renders;
        // Path is watched first, so a path change reruns render, which then watches list(p) for
        // the new key and leaves the old member unwatched.
        auto p = scope->watch(path);
        shown = scope->watch(list(p));
    }
};

void processQueued() { QCoreApplication::processEvents(); }

TEST(WatchScope, ChangesQueueOneCoalescedRender)
{
    Screen s;
    s.scope->renderNow();
    EXPECT_EQ(s.renders, 1);
    ASSERT_TRUE(s.shown->isLoading());

    s.loads.succeedLast(3);
    // Invalidating starts a second run of the same member, which the next line settles with 4.
    s.container.invalidate(s.list("/rentals"));
    s.loads.succeedLast(4);
    EXPECT_EQ(s.renders, 1) << "queued, not run inside the change";
    processQueued();
    EXPECT_EQ(s.renders, 2) << "three changes, one pass";
    EXPECT_EQ(s.shown->value(), 4);
    // A second pump renders nothing: the coalesced pass left no pass queued behind it.
    processQueued();
    EXPECT_EQ(s.renders, 2);
}

TEST(WatchScope, DropsWhatItNoLongerWatches)
{
    Screen s;
    s.scope->renderNow();
    // One subscription for path and one for list("/rentals").
    EXPECT_EQ(s.scope->subscriptionCount(), 2u);
    EXPECT_TRUE(s.container.exists(s.list("/rentals")));

    s.container.notifier(s.path).setState("/customers");
    processQueued();
    EXPECT_EQ(s.scope->subscriptionCount(), 2u);
    EXPECT_FALSE(s.container.exists(s.list("/rentals"))) << "discarded once unwatched";
    EXPECT_TRUE(s.container.exists(s.list("/customers")));
    EXPECT_EQ(s.loads.keys().back(), "/customers");
}

TEST(WatchScope, DestroyedScopeDropsSubscriptionsAndQueuedPass)
{
    Screen s;
    s.scope->renderNow();
    s.loads.succeedLast(1); // queues a pass
    // The scope goes before its queued pass runs, so the pump below must render nothing and the
    // unwatched member must be discarded.
    s.scope.reset();
    processQueued();
    EXPECT_EQ(s.renders, 1);
    EXPECT_FALSE(s.container.exists(s.list("/rentals")));
}

} // namespace
} // namespace kelbrook
