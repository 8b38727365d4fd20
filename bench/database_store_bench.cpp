// saveList and readList of a 10,000-object list: how long each call takes (the work runs on the
// database worker) and how much of it fell on the UI thread:
//   ui_cpu_ms          CPU time of the UI thread during the call (the event loop included)
//   worker_cpu_ms      CPU time of the rest of the process (the database worker) during the call
//   ui_longest_gap_ms  the largest gap between the ticks of a 1 ms timer on the UI thread; on a
//                      loaded machine this also counts time the thread was not scheduled, so compare
//                      it with the idle baseline.
//
//   cmake --preset release -B build/release && cmake --build build/release --target database_store_bench
//   build/release/bench/database_store_bench

#include "core/database/shop_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>

using namespace kelbrook;

namespace {

std::vector<Json> rentals(int count)
{
    std::vector<Json> items;
    items.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        items.push_back({{"id", "7f1c2a9e-" + std::to_string(100000 + i)},
                         {"number", "RN-" + std::to_string(240000 + i)},
                         {"status", i % 3 ? "ACTIVE" : "OVERDUE"},
                         {"customer_name", "Customer number " + std::to_string(i)},
                         {"customer_mobile", "+9198765" + std::to_string(10000 + i % 90000)},
                         {"equipment_name", "Rotary hammer drill 2-26"},
                         {"equipment_code", "EQ-" + std::to_string(5000 + i % 700)},
                         {"starts_at", "2026-01-02T09:30:00Z"},
                         {"ends_at", "2026-01-09T18:00:00Z"},
                         {"rent_paise", 125000 + i},
                         {"deposit_paise", 500000},
                         {"branch", {{"id", "b1"}, {"name", "Main road, Kochi"}}},
                         {"notes", i % 10 ? "" : "Customer asked for an extension — call back."}});
    }
    return items;
}

double cpuMs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// CPU time of this thread and of the whole process, taken together.
struct CpuSample {
    double thread = cpuMs(CLOCK_THREAD_CPUTIME_ID);
    double process = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
};

struct Totals {
    double worstGap = 0, sumGap = 0, uiCpu = 0, workerCpu = 0;
    void add(double gap, const CpuSample& before, const CpuSample& after)
    {
        worstGap = std::max(worstGap, gap);
        sumGap += gap;
        uiCpu += after.thread - before.thread;
        workerCpu += (after.process - before.process) - (after.thread - before.thread);
    }
    void report(benchmark::State& state) const
    {
        const double n = static_cast<double>(state.iterations());
        state.counters["ui_cpu_ms"] = uiCpu / n;
        state.counters["worker_cpu_ms"] = workerCpu / n;
        state.counters["ui_longest_gap_ms_max"] = worstGap;
        state.counters["ui_longest_gap_ms_mean"] = sumGap / n;
    }
};

// Ticks every millisecond on the UI thread and keeps the largest gap between two ticks.
class UiWatch {
public:
    UiWatch()
    {
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(1);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            _longest = std::max(_longest, _sinceTick.nsecsElapsed());
            _sinceTick.restart();
        });
    }
    void start()
    {
        _longest = 0;
        _sinceTick.start();
        _timer.start();
    }
    double stopMs()
    {
        _longest = std::max(_longest, _sinceTick.nsecsElapsed());
        _timer.stop();
        return static_cast<double>(_longest) / 1e6;
    }

private:
    QTimer _timer;
    QElapsedTimer _sinceTick;
    qint64 _longest = 0;
};

// Runs a task to its end in an event loop on this (the UI) thread.
template <class T>
T finish(QCoro::Task<T> task)
{
    auto result = std::make_shared<std::optional<T>>();
    auto done = std::make_shared<bool>(false);
    QEventLoop loop;
    auto drive = [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> out, std::shared_ptr<bool> flag,
                    QEventLoop* l) -> QCoro::Task<void> {
        QCoro::Task<T> awaited = std::move(t);
        out->emplace(co_await awaited);
        *flag = true;
        l->quit();
    };
    QCoro::Task<void> driver = drive(std::move(task), result, done, &loop);
    if (!*done)
        loop.exec();
    return std::move(**result);
}

void finishVoid(QCoro::Task<void> task)
{
    auto done = std::make_shared<bool>(false);
    QEventLoop loop;
    auto drive = [](QCoro::Task<void> t, std::shared_ptr<bool> flag, QEventLoop* l) -> QCoro::Task<void> {
        QCoro::Task<void> awaited = std::move(t);
        co_await awaited;
        *flag = true;
        l->quit();
    };
    QCoro::Task<void> driver = drive(std::move(task), done, &loop);
    if (!*done)
        loop.exec();
}

struct Setup {
    QTemporaryDir dir;
    std::shared_ptr<AppDatabase> db;
    std::unique_ptr<ShopStore> store;
    JsonObjectList items = JsonObjectList::fromObjects(rentals(10000));

    Setup()
    {
        const std::string folder = dir.path().toStdString();
        db = std::make_shared<AppDatabase>(DatabaseFolders{[folder] { return std::optional<std::string>(folder); },
                                                           [folder] { return std::optional<std::string>(folder); }});
        store = std::make_unique<ShopStore>(db);
        finishVoid(store->saveList("c1", "/rentals", items)); // opens the file and creates the tables
    }
};

void BM_SaveList10k(benchmark::State& state)
{
    Setup setup;
    UiWatch watch;
    Totals totals;
    for (auto _ : state) {
        JsonObjectList copy = setup.items; // the caller's list (its text is shared), handed over by move
        QElapsedTimer wall;
        watch.start();
        const CpuSample before;
        wall.start();
        finishVoid(setup.store->saveList("c1", "/rentals", std::move(copy)));
        const double seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
        const CpuSample after;
        totals.add(watch.stopMs(), before, after);
        state.SetIterationTime(seconds);
    }
    totals.report(state);
}

void BM_ReadList10k(benchmark::State& state)
{
    Setup setup;
    UiWatch watch;
    Totals totals;
    std::size_t count = 0;
    for (auto _ : state) {
        QElapsedTimer wall;
        watch.start();
        const CpuSample before;
        wall.start();
        std::optional<JsonObjectList> list = finish(setup.store->readList("c1", "/rentals"));
        const double seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
        const CpuSample after;
        totals.add(watch.stopMs(), before, after);
        state.SetIterationTime(seconds);
        count = list ? list->size() : 0;
        // The list is freed here, by the caller, outside the measured call.
    }
    if (count != 10000)
        state.SkipWithError("the list did not come back whole");
    totals.report(state);
}

// The gap of the 1 ms timer with nothing else going on, for comparison.
void BM_IdleTimerBaseline(benchmark::State& state)
{
    UiWatch watch;
    Totals totals;
    for (auto _ : state) {
        watch.start();
        const CpuSample before;
        QEventLoop loop;
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
        const CpuSample after;
        totals.add(watch.stopMs(), before, after);
    }
    totals.report(state);
}

} // namespace

BENCHMARK(BM_SaveList10k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ReadList10k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_IdleTimerBaseline)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
