// The program's scheduler runs tasks after their delay and drops cancelled ones; the manual one
// moves its clock only when told.

#include "core/state/manual_scheduler.h"
#include "core/state/scheduler.h"

#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace kelbrook {
namespace {

TEST(QtScheduler, RunsAfterTheDelayUnlessTheHandleIsDropped)
{
    QtScheduler scheduler;
    std::vector<std::string> ran;
    auto cancelled = scheduler.schedule(10ms, [&] { ran.push_back("cancelled"); });
    auto kept = scheduler.schedule(30ms, [&] { ran.push_back("kept"); });
    TimerHandle selfDropping;
    selfDropping = scheduler.schedule(20ms, [&] {
        ran.push_back("self");
        selfDropping.reset(); // a task may drop its own handle
    });
    cancelled.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran.size() == 2; }, 5000));
    EXPECT_EQ(ran, (std::vector<std::string>{"self", "kept"}));
}

TEST(ManualScheduler, StepsThroughWaitsInOrder)
{
    ManualScheduler scheduler;
    std::vector<int> ran;
    auto a = scheduler.schedule(400ms, [&] { ran.push_back(1); });
    auto b = scheduler.schedule(200ms, [&] { ran.push_back(2); });
    auto c = scheduler.schedule(300ms, [&] { ran.push_back(3); });
    c.reset();
    EXPECT_EQ(scheduler.pendingDelays(), (std::vector<std::chrono::milliseconds>{200ms, 400ms}));
    EXPECT_EQ(scheduler.runNext(), 200ms);
    EXPECT_EQ(scheduler.now(), 200ms);
    scheduler.advanceBy(150ms);
    EXPECT_EQ(ran, (std::vector<int>{2}));
    scheduler.advanceBy(50ms);
    EXPECT_EQ(ran, (std::vector<int>{2, 1}));
    EXPECT_EQ(scheduler.now(), 400ms);
    EXPECT_FALSE(scheduler.runNext());
}

} // namespace
} // namespace kelbrook
