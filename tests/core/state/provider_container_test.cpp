// Plain and notifier providers, watch/read, invalidation, subscriptions and overrides.

#include "core/state/provider_container.h"

#include <gtest/gtest.h>

#include <string>

namespace kelbrook {
namespace {

// Starts at 1; increment goes through setState, so it only notifies when the value actually
// changes.
class CounterController : public Notifier<int> {
public:
    int build() override { return 1; }
    void increment() { setState(state() + 1); }
};

// counter feeds doubled, which feeds label, all through watch; peek only reads counter, and the
// build counters record how often each body runs.
struct Graph {
    int doubledBuilds = 0;
    int peekBuilds = 0;
    NotifierProvider<CounterController> counter;
    Provider<int> doubled{[this](Ref ref) {
        ++doubledBuilds;
        return ref.watch(counter) * 2;
    }};
    Provider<std::string> label{[this](Ref ref) { return "x" + std::to_string(ref.watch(doubled)); }};
    Provider<int> peek{[this](Ref ref) {
        ++peekBuilds;
        return ref.read(counter) + 100;
    }};
};

TEST(ProviderContainer, WatchRebuildsDependentsAndTellsListeners)
{
    Graph g;
    ProviderContainer container;
    // Reading label builds doubled and counter first: 1×2 = 2 gives "x2".
    EXPECT_EQ(container.read(g.label), "x2");
    int told = 0;
    auto subscription = container.listen(g.label, [&] { ++told; });

    // Raising counter from 1 to 2 rebuilds doubled as 4 and label as "x4", and the label listener
    // is told once.
    container.notifier(g.counter).increment();

    EXPECT_EQ(container.read(g.doubled), 4);
    EXPECT_EQ(container.read(g.label), "x4");
    EXPECT_EQ(told, 1);
    EXPECT_EQ(g.doubledBuilds, 2) << "one build at first, one for the change";
}

TEST(ProviderContainer, ReadTakesTheValueOnceWithoutDependency)
{
    Graph g;
    ProviderContainer container;
    EXPECT_EQ(container.read(g.peek), 101);
    container.notifier(g.counter).setState(5);
    EXPECT_EQ(container.read(g.peek), 101) << "not rebuilt by a change of what it only read";
    EXPECT_EQ(g.peekBuilds, 1);
    // Invalidation rebuilds peek, which reads counter's current 5 and gives 105.
    container.invalidate(g.peek);
    EXPECT_EQ(container.read(g.peek), 105);
}

TEST(ProviderContainer, NotifierAssignmentNotifiesOnlyOnChange)
{
    Graph g;
    ProviderContainer container;
    int told = 0;
    auto subscription = container.listen(g.counter, [&] { ++told; });
    auto& counter = container.notifier(g.counter);
    EXPECT_EQ(&counter, &container.notifier(g.counter)) << "one controller per container";

    counter.setState(1);
    EXPECT_EQ(told, 0) << "same value";
    counter.setState(7);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(counter.state(), 7);
    EXPECT_EQ(container.read(g.counter), 7);

    // An unchanged dependent value does not reach the dependent's listeners.
    Provider<bool> positive{[&](Ref ref) { return ref.watch(g.counter) > 0; }};
    int positiveTold = 0;
    auto s2 = container.listen(positive, [&] { ++positiveTold; });
    // 8 is still positive, so positive's value is unchanged; -1 flips it to false and notifies.
    counter.setState(8);
    EXPECT_EQ(positiveTold, 0);
    counter.setState(-1);
    EXPECT_EQ(positiveTold, 1);

    // invalidate runs build() again
    container.invalidate(g.counter);
    // build() returns 1, so the invalidated controller goes back to 1.
    EXPECT_EQ(counter.state(), 1);
}

TEST(ProviderContainer, SubscriptionsEndWithTheirHandle)
{
    Graph g;
    int told = 0;
    // Declared outside the container's scope so it can be checked after the container is
    // destroyed.
    Subscription outlives;
    {
        ProviderContainer container;
        auto first = container.listen(g.counter, [&] { ++told; });
        // Moving transfers the subscription and leaves the moved-from handle inactive.
        Subscription moved = std::move(first);
        EXPECT_FALSE(first.active());
        EXPECT_TRUE(moved.active());
        container.notifier(g.counter).setState(2);
        EXPECT_EQ(told, 1);

        moved.cancel();
        container.notifier(g.counter).setState(3);
        EXPECT_EQ(told, 1);

        {
            // scoped's destructor ends the subscription at the closing brace, so setState(4)
            // reaches no listener.
            auto scoped = container.listen(g.counter, [&] { ++told; });
        }
        container.notifier(g.counter).setState(4);
        EXPECT_EQ(told, 1);

        outlives = container.listen(g.counter, [&] { ++told; });
    }
    EXPECT_FALSE(outlives.active()) << "the container is gone";
    outlives.cancel(); // and dropping it then is harmless
}

TEST(ProviderContainer, ListenerMayUseTheContainer)
{
    Graph g;
    ProviderContainer container;
    std::vector<int> seen;
    Subscription subscription;
    subscription = container.listen(g.doubled, [&] {
        seen.push_back(container.read(g.doubled));
        if (seen.size() == 2)
            subscription.cancel(); // dropping itself from inside its own callback
    });
    // 2 and 3 give 4 and 6; the listener cancels itself after the second call, so 8 is never seen.
    container.notifier(g.counter).setState(2);
    container.notifier(g.counter).setState(3);
    container.notifier(g.counter).setState(4);
    EXPECT_EQ(seen, (std::vector<int>{4, 6}));
}

TEST(ProviderContainer, PlainProvidersLiveAsLongAsTheContainer)
{
    Graph g;
    ProviderContainer container;
    // Neither a bare read nor the ending of label's listener removes a plain provider.
    container.read(g.doubled);
    {
        auto s = container.listen(g.label, [] {});
    }
    EXPECT_TRUE(container.exists(g.doubled));
    EXPECT_TRUE(container.exists(g.label));
    EXPECT_TRUE(container.exists(g.counter));
}

TEST(ProviderContainer, OverridesReplaceRecipesInOneContainerOnly)
{
    Graph g;
    ProviderContainer plain;
    // doubled is fixed at 40 whatever counter holds, and counter is built by Ten as 10: label
    // gives "x40" and peek gives 10+100 = 110, while plain still gives "x2".
    ProviderContainer overridden({g.doubled.overrideWithValue(40), g.counter.overrideWith([] {
                                      struct Ten : CounterController {
                                          int build() override { return 10; }
                                      };
                                      return std::make_unique<Ten>();
                                  })});
    EXPECT_EQ(plain.read(g.label), "x2");
    EXPECT_EQ(overridden.read(g.label), "x40");
    EXPECT_EQ(overridden.read(g.counter), 10);
    EXPECT_EQ(overridden.read(g.peek), 110);
}

TEST(ProviderContainer, FailedBuildReachesReadersAndDependentsWrapped)
{
    NotifierProvider<CounterController> counter;
    // strict throws once counter exceeds 1.
    Provider<int> strict{[&](Ref ref) {
        int v = ref.watch(counter);
        if (v > 1)
            throw std::runtime_error("too big");
        return v;
    }};
    Provider<int> above{[&](Ref ref) { return ref.watch(strict) + 1; }};
    ProviderContainer container;
    // Counter 1 makes strict 1 and above 2.
    EXPECT_EQ(container.read(above), 2);
    container.notifier(counter).setState(5);
    // Reading strict rethrows the original type, while above sees a DependencyFailure whose
    // cause() is that error.
    EXPECT_THROW(container.read(strict), std::runtime_error);
    try {
        container.read(above);
        FAIL() << "expected a DependencyFailure";
    } catch (const DependencyFailure& failure) {
        EXPECT_THROW(std::rethrow_exception(failure.cause()), std::runtime_error);
    }
    container.notifier(counter).setState(0);
    // Setting 0 rebuilds strict and above: 0+1 = 1.
    EXPECT_EQ(container.read(above), 1) << "recovers when the dependency does";
}

TEST(ProviderContainer, CycleFailsInsteadOfRecursing)
{
    struct Cycle {
        // a and b watch each other, so reading a must end in an exception rather than endless
        // recursion.
        Provider<int> a{[this](Ref ref) { return ref.watch(b) + 1; }};
        Provider<int> b{[this](Ref ref) { return ref.watch(a) + 1; }};
    } cycle;
    ProviderContainer container;
    EXPECT_THROW(container.read(cycle.a), std::exception);
}

} // namespace
} // namespace kelbrook
