/*
 * Runs database jobs one at a time, in queue order, on a thread of its own. Callers on any thread
 * push entries under the mutex and wake the loop. Only the loop opens, uses and closes the SQLite
 * handle, so the handle needs no lock. A close entry marks the worker closed; after that, every
 * job that needs the connection gets an open failure instead of a session.
 */
#include "detail/database_worker.h"

#include "core/database/database_tables.h"
#include "detail/database_file.h"
#include "detail/sql_connection.h"

#include <sqlite3.h>

#include <utility>

namespace kelbrook::database_detail {

// _thread is declared last, so it starts only after _folders, _busyTimeout, the mutex and the
// queue are built, and _loop sees them ready.
DatabaseWorker::DatabaseWorker(DatabaseFolders folders, std::chrono::milliseconds busyTimeout)
    : _folders(std::move(folders)), _busyTimeout(busyTimeout), _thread([this] { _loop(); })
{}

DatabaseWorker::~DatabaseWorker()
{
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_one();
    _thread.join();
}

void DatabaseWorker::enqueue(Job job) { _push({true, std::move(job)}); }

void DatabaseWorker::enqueueClose(std::function<void()> done)
{
    _push({false, [this, done = std::move(done)](DatabaseSession*, std::exception_ptr) {
               _closeConnection();
               done();
           }});
}

void DatabaseWorker::_push(Entry entry)
{
    {
        std::lock_guard lock(_mutex);
        _queue.push_back(std::move(entry));
    }
    _wake.notify_one();
}

void DatabaseWorker::_open()
{
    if (_db)
        return;
    if (_closed)
        throw DatabaseError(SQLITE_MISUSE, "The database is closed.");
    _db = openDatabaseFile(_folders, _busyTimeout);
}

void DatabaseWorker::_closeConnection()
{
    _closed = true;
    if (_db) {
        sqlite3_close_v2(_db);
        _db = nullptr;
    }
}

void DatabaseWorker::_loop()
{
    for (;;) {
        Entry entry;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || !_queue.empty(); });
            // Stopping alone does not end the loop: the predicate also wakes on stopping, but the
            // loop breaks only once the queue is empty, so jobs queued before destruction still
            // run.
            if (_queue.empty())
                break;
            entry = std::move(_queue.front());
            _queue.pop_front();
        }
        if (!entry.needsConnection) {
            entry.job(nullptr, nullptr);
            continue;
        }
        std::exception_ptr openError;
        try {
            // A failed opening leaves _db null and _closed false, so the next job that needs the
            // connection tries to open it again.
            _open();
        } catch (...) {
            openError = std::current_exception();
        }
        if (openError) {
            entry.job(nullptr, openError);
            continue;
        }
        // Wraps the handle for this one job without owning it; only _closeConnection closes it.
        SqlConnection connection(_db);
        DatabaseSession session(connection);
        entry.job(&session, nullptr);
    }
    _closeConnection();
}

} // namespace kelbrook::database_detail
