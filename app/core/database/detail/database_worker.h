#pragma once

// The database's one worker thread: a FIFO of jobs, the connection opened by the first job that
// needs it, and closing once the queue is done.

#include "core/database/app_database.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

struct sqlite3;

namespace kelbrook::database_detail {

class DatabaseWorker {
public:
    // A job gets the open connection's session, or none and the failure to open it. A job that
    // does not need the connection (closing) gets neither.
    using Job = std::function<void(DatabaseSession*, std::exception_ptr)>;

    // Starts the thread; nothing touches the disk until the first job that needs the connection.
    DatabaseWorker(DatabaseFolders folders, std::chrono::milliseconds busyTimeout);
    // Runs every job already queued, closes the connection and joins the thread.
    ~DatabaseWorker();
    DatabaseWorker(const DatabaseWorker&) = delete;
    DatabaseWorker& operator=(const DatabaseWorker&) = delete;

    void enqueue(Job job);
    // Closes the connection after the jobs queued before; later jobs fail to open it.
    void enqueueClose(std::function<void()> done);

private:
    struct Entry {
        bool needsConnection;
        Job job;
    };

    void _push(Entry entry);
    void _loop();
    void _open();
    void _closeConnection();

    DatabaseFolders _folders;
    std::chrono::milliseconds _busyTimeout;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<Entry> _queue; // guarded by _mutex
    bool _stopping = false;   // guarded by _mutex

    // Touched only on the worker thread.
    sqlite3* _db = nullptr;
    bool _closed = false;

    std::thread _thread; // last: started once everything above is in place
};

} // namespace kelbrook::database_detail
