#pragma once

#include <QCoro/QCoroTask>

#include <functional>

namespace kelbrook {

// Runs work that needs no thread of its own (reading an answer's text, say) on Qt's global thread
// pool, so that the window's thread stays free while it runs; the awaiting coroutine resumes on its
// own thread once the work is done, with the exception the work threw if it threw one. The work
// must not touch anything that the caller may change or destroy meanwhile: it is given what it
// needs by value and hands its result back through storage it shares with the caller (a
// shared_ptr), since the caller may be gone by the time it ends.
QCoro::Task<void> runInBackground(std::function<void()> work);

} // namespace kelbrook
