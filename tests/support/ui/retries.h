#pragma once

// Stepping a ManualScheduler through the container's automatic retries in widget tests.
//
//     ASSERT_TRUE(test::runRetriesUntil(*scheduler, [&] { return control(page, "retry").exists(); }));

#include "core/state/manual_scheduler.h"
#include "support/ui/ui_driver.h"

#include <functional>

namespace kelbrook::test {

// Runs each retry that the container schedules, as soon as it is scheduled, until condition() holds;
// false when it does not hold once the retries have stopped (or after more than ten of them).
inline bool runRetriesUntil(ManualScheduler& scheduler, const std::function<bool()>& condition)
{
    for (int run = 0; run <= 11; ++run) {
        if (!waitUntil([&] { return condition() || scheduler.pendingCount() > 0; }))
            return false;
        if (condition())
            return true;
        scheduler.runNext();
    }
    return waitUntil(condition);
}

} // namespace kelbrook::test
