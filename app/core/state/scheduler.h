#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace kelbrook {

// A task waiting in a Scheduler. Destroying the handle cancels the task if it has not run yet.
class ScheduledTask {
public:
    virtual ~ScheduledTask() = default;
};
using TimerHandle = std::unique_ptr<ScheduledTask>;

// Where the state container gets its time from: it asks for a callback after a delay (the waits of
// the automatic retry rule). The program uses QtScheduler; tests use ManualScheduler to step through
// the waits without real time passing. Callbacks run on the UI thread.
class Scheduler {
public:
    virtual ~Scheduler() = default;
    // Runs task once after delay, unless the returned handle is destroyed first.
    virtual TimerHandle schedule(std::chrono::milliseconds delay, std::function<void()> task) = 0;
};

// Real time: one single-shot QTimer per task, on the thread of the caller (the UI thread).
class QtScheduler : public Scheduler {
public:
    TimerHandle schedule(std::chrono::milliseconds delay, std::function<void()> task) override;
};

} // namespace kelbrook
