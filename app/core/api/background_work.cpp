/*
 * Runs the work on Qt's global thread pool and lets a coroutine await it through a promise's
 * future, which also carries any exception the work threw.
 */
#include "core/api/background_work.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <utility>

namespace kelbrook {

QCoro::Task<void> runInBackground(std::function<void()> work)
{
    // Shared, so the promise lives as long as whichever ends last: the pool task or this
    // coroutine.
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)] {
        try {
            work();
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    co_await future; // rethrows the work's exception
}

} // namespace kelbrook
