// How long the state container takes to carry one notifier change to many watchers: N family
// members watch one notifier (as the list pages watch the session), each with a listener.

#include "core/state/manual_scheduler.h"
#include "core/state/provider_container.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <string>

namespace kelbrook {
namespace {

class Counter : public Notifier<int> {
public:
    int build() override { return 0; }
};

const NotifierProvider<Counter> counterProvider;
const AsyncFamily<int> memberProvider{
    [](Ref ref, std::string) -> QCoro::Task<int> { co_return ref.watch(counterProvider) + 1; }};

void changeReachesMembers(benchmark::State& state)
{
    ProviderContainer container({}, std::make_shared<ManualScheduler>());
    std::vector<Subscription> subscriptions;
    long told = 0;
    for (int i = 0; i < state.range(0); ++i)
        subscriptions.push_back(container.listen(memberProvider("/path/" + std::to_string(i)), [&] { ++told; }));
    int value = 0;
    for (auto _ : state)
        container.notifier(counterProvider).setState(++value);
    benchmark::DoNotOptimize(told);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(changeReachesMembers)->Arg(10)->Arg(100)->Arg(1000);

void watchAndDropMember(benchmark::State& state)
{
    ProviderContainer container({}, std::make_shared<ManualScheduler>());
    for (auto _ : state) {
        auto s = container.listen(memberProvider("/rentals"), [] {});
        benchmark::DoNotOptimize(container.read(memberProvider("/rentals")));
    }
}
BENCHMARK(watchAndDropMember);

} // namespace
} // namespace kelbrook

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
