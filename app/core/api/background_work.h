#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace kelbrook {

// Runs work that needs no thread of its own (reading an answer's text, say) on Qt's global thread
// pool, so that the window's thread stays free while it runs; the awaiting coroutine resumes on its
// own thread with the result, or with the exception the work threw. The work must not touch
// anything that the caller's thread may change meanwhile: give it what it needs by value.
template <class Work>
auto runInBackground(Work work) -> QCoro::Task<std::invoke_result_t<Work&>>
{
    using Result = std::invoke_result_t<Work&>;
    struct Pending {
        QPromise<void> promise;
        std::optional<Result> value;
    };
    auto pending = std::make_shared<Pending>();
    QFuture<void> future = pending->promise.future();
    pending->promise.start();
    QThreadPool::globalInstance()->start([pending, work = std::move(work)]() mutable {
        try {
            pending->value.emplace(work());
        } catch (...) {
            pending->promise.setException(std::current_exception());
        }
        pending->promise.finish();
    });
    co_await future; // rethrows the work's exception
    Result result = std::move(*pending->value);
    co_return result;
}

} // namespace kelbrook
