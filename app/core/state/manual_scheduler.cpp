/*
 * Gives tests a scheduler with a clock that moves only on request. schedule records an entry due
 * at now plus the delay, with a sequence number, and returns a handle whose destruction marks the
 * entry cancelled through a weak pointer. waiting lists the entries that are not cancelled,
 * ordered by due time and then by schedule order; runNext and advanceBy take from the front of
 * that list and move the clock.
 */
#include "core/state/manual_scheduler.h"

#include <algorithm>

namespace kelbrook {

struct ManualScheduler::Entry {
    std::chrono::milliseconds due;
    std::chrono::milliseconds delay;
    // Breaks ties: two tasks both due at 200 ms run in the order they were scheduled.
    std::uint64_t sequence;
    std::function<void()> task;
    bool cancelled = false;
};

class ManualScheduler::Handle final : public ScheduledTask {
public:
    // A weak pointer, so a handle that outlives its entry cancels nothing.
    explicit Handle(std::weak_ptr<Entry> entry) : _entry(std::move(entry)) {}
    ~Handle() override
    {
        if (auto entry = _entry.lock())
            entry->cancelled = true;
    }

private:
    std::weak_ptr<Entry> _entry;
};

ManualScheduler::ManualScheduler() = default;
ManualScheduler::~ManualScheduler() = default;

TimerHandle ManualScheduler::schedule(std::chrono::milliseconds delay, std::function<void()> task)
{
    auto entry = std::make_shared<Entry>(Entry{_now + delay, delay, _sequence++, std::move(task)});
    _entries.push_back(entry);
    return std::make_unique<Handle>(entry);
}

std::vector<std::shared_ptr<ManualScheduler::Entry>> ManualScheduler::waiting() const
{
    std::vector<std::shared_ptr<Entry>> result;
    for (const auto& e : _entries)
        if (!e->cancelled)
            result.push_back(e);
    std::sort(result.begin(), result.end(), [](const auto& a, const auto& b) {
        return a->due != b->due ? a->due < b->due : a->sequence < b->sequence;
    });
    return result;
}

std::vector<std::chrono::milliseconds> ManualScheduler::pendingDelays() const
{
    std::vector<std::chrono::milliseconds> delays;
    for (const auto& e : waiting())
        delays.push_back(e->delay);
    return delays;
}

std::size_t ManualScheduler::pendingCount() const { return waiting().size(); }

std::optional<std::chrono::milliseconds> ManualScheduler::runNext()
{
    auto list = waiting();
    if (list.empty())
        return std::nullopt;
    auto next = list.front();
    // Removed before running, so tasks the callback schedules are added to a list that no longer
    // holds it; cancelled entries are pruned in the same pass.
    std::erase(_entries, next);
    std::erase_if(_entries, [](const auto& e) { return e->cancelled; });
    // std::max keeps the clock from going back for an entry already due.
    _now = std::max(_now, next->due);
    next->cancelled = true; // it runs now; its handle no longer cancels anything
    // Moved out so the entry no longer holds the callback and its captures after it ran.
    auto task = std::move(next->task);
    task();
    // The requested delay, not how far the clock moved.
    return next->delay;
}

void ManualScheduler::advanceBy(std::chrono::milliseconds time)
{
    const auto end = _now + time;
    // Asked again on each step, so a task scheduled by a running task also runs if due before end:
    // from 0, advanceBy(500ms) runs a task at 200 ms and one it schedules 200 ms later, at 400 ms.
    for (;;) {
        auto list = waiting();
        if (list.empty() || list.front()->due > end)
            break;
        runNext();
    }
    // The clock lands on end even when the last task ran earlier.
    _now = end;
}

} // namespace kelbrook
