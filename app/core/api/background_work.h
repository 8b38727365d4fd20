#pragma once

#include <QCoro/QCoroTask>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

namespace kelbrook {

// Runs work that needs no thread of its own (reading an answer's text, say) on Qt's global thread
// pool, so that the window's thread stays free while it runs; the awaiting coroutine resumes on its
// own thread once the work is done, with the exception the work threw if it threw one. The work
// must not touch anything that the caller may change or destroy meanwhile: it is given what it
// needs by value and hands its result back through storage it shares with the caller (a
// shared_ptr), since the caller may be gone by the time it ends.
QCoro::Task<void> runInBackground(std::function<void()> work);

// Destroys these values on Qt's global thread pool instead of the caller's thread: freeing what a
// long list holds (many small blocks) can take longer than a frame. Nothing else may use them.
template <class... Values>
void releaseInBackground(Values&&... values)
{
    auto held = std::make_shared<std::tuple<std::decay_t<Values>...>>(std::move(values)...);
    QThreadPool::globalInstance()->start([held = std::move(held)]() mutable { held.reset(); });
}

} // namespace kelbrook
