#pragma once

#include "core/state/scheduler.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace kelbrook {

// A scheduler whose clock moves only when told: tests see each requested wait and run it at once.
//
//     auto scheduler = std::make_shared<ManualScheduler>();
//     ProviderContainer container({}, scheduler);
//     ...                                           // a load fails
//     EXPECT_EQ(scheduler->pendingDelays(), (std::vector<std::chrono::milliseconds>{200ms}));
//     EXPECT_EQ(scheduler->runNext(), 200ms);       // the clock moves by the wait, the task runs
class ManualScheduler : public Scheduler {
public:
    ManualScheduler();
    ~ManualScheduler() override;

    TimerHandle schedule(std::chrono::milliseconds delay, std::function<void()> task) override;

    // Time passed since the scheduler was made (moved only by runNext and advanceBy).
    std::chrono::milliseconds now() const { return _now; }
    // The delays (as requested) of the tasks still waiting, in the order they are due.
    std::vector<std::chrono::milliseconds> pendingDelays() const;
    std::size_t pendingCount() const;
    // Moves the clock to the earliest waiting task and runs it; gives the delay it was scheduled
    // with, or nothing when no task waits.
    std::optional<std::chrono::milliseconds> runNext();
    // Moves the clock by the given time, running every task that falls due on the way, in order.
    void advanceBy(std::chrono::milliseconds time);

private:
    struct Entry;
    class Handle;
    std::vector<std::shared_ptr<Entry>> waiting() const;

    std::vector<std::shared_ptr<Entry>> _entries;
    std::chrono::milliseconds _now{0};
    std::uint64_t _sequence = 0;
};

} // namespace kelbrook
