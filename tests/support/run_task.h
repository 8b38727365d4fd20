#pragma once

// Runs a QCoro task to completion from a plain test function.
//
//     Json value = runTask(api.getObject(session, "/shop"));          // rethrows what the task threw
//     EXPECT_THROW(runTask(api.logout("token")), ApiException);
//     runTask(someVoidTask(), std::chrono::seconds(2));              // a tighter limit
//
// The task runs in a nested QEventLoop on the calling (main) thread, so network replies, timers and
// queued calls proceed as in the program. Unlike a bare QCoro::waitFor, an exception thrown by the task
// comes back out of runTask instead of leaving the loop running forever. If the task has not finished
// within the limit (default 10 s) the test fails and runTask throws TaskTimedOut; the unfinished task is
// left to end on its own (its result is dropped), so nothing it touches is freed under it.
//
//     ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1; }));  // events run meanwhile

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace kelbrook::test {

struct TaskTimedOut : std::runtime_error {
    TaskTimedOut() : std::runtime_error("the task did not finish in time") {}
};

namespace detail {

template <typename T>
struct TaskOutcome {
    bool done = false;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
    QEventLoop* loop = nullptr;
};

template <typename T>
QCoro::Task<void> driveTask(std::shared_ptr<TaskOutcome<T>> outcome, QCoro::Task<T> task)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
        } else {
            T value = co_await task;
            outcome->value.emplace(std::move(value));
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    if (outcome->loop)
        outcome->loop->quit();
}

} // namespace detail

template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    auto outcome = std::make_shared<detail::TaskOutcome<T>>();
    auto driver = detail::driveTask<T>(outcome, std::move(task)); // starts at once, may finish here
    if (!outcome->done) {
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        deadline.start(limit);
        outcome->loop = &loop;
        loop.exec();
        outcome->loop = nullptr;
    }
    if (!outcome->done) {
        ADD_FAILURE() << "runTask: the task did not finish within " << limit.count() << " ms";
        throw TaskTimedOut();
    }
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->value);
}

// Runs the event loop until the condition holds or the limit passes; whether it holds.
template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    return QTest::qWaitFor(condition, static_cast<int>(limit.count()));
}

} // namespace kelbrook::test
