#pragma once

#include "core/state/retry_policy.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kelbrook {

struct DatabaseSession; // database_tables.h: what a job is given
class SqlConnection;    // detail/sql_connection.h

namespace database_detail {
class DatabaseWorker;
}

// Every stored time: whole seconds since 1970-01-01 00:00 UTC.
using UnixTime = std::chrono::sys_seconds;

// An instant cut to whole seconds toward zero (the fraction of the second is dropped).
UnixTime toUnixTime(std::chrono::system_clock::time_point instant);

// A failure reported by SQLite: what() is SQLite's own message, code() its extended result code.
class DatabaseError : public std::runtime_error {
public:
    DatabaseError(int code, const std::string& message) : std::runtime_error(message), _code(code) {}
    int code() const noexcept { return _code; }

private:
    int _code;
};

// The database file could not be opened or made ready (a folder that cannot be created or written,
// a full disk, a damaged file, a link in place of the file): another try will not mend it. code() is
// SQLite's extended result code (SQLITE_CANTOPEN when SQLite was not reached); what() names the
// local store, its folder and the reason, for example
// The local store "kelbrook_rental.sqlite" in /home/asha/Documents could not be opened: file is not a database.
class StoreUnavailable : public DatabaseError, public PermanentFailure {
public:
    StoreUnavailable(int code, const std::string& folder, const std::string& reason);
    std::string shownText() const override { return what(); }
};

// ---- The database ------------------------------------------------------------------------------

// Where the database file and SQLite's temporary files go. Each lookup yields a folder (UTF-8) or
// none; a lookup may also throw, which fails the statement that needed it.
struct DatabaseFolders {
    std::function<std::optional<std::string>()> documents;
    std::function<std::optional<std::string>()> temporary;

    // The user's documents folder and the system's temporary folder.
    static DatabaseFolders system();
};

// The local database: one file, one connection, one worker thread. Nothing touches the disk until
// the first statement; that statement first opens the file (creating or upgrading the schema) on
// the worker. Statements run one at a time in the order they were issued; each job's result or
// failure comes back to the awaiting coroutine on the thread that issued it.
class AppDatabase {
public:
    static constexpr int schemaVersion = 2;
    static constexpr const char* fileName = "kelbrook_rental.sqlite";
    // How long a statement waits for another program that holds the file locked before it fails
    // with "database is locked".
    static constexpr std::chrono::milliseconds defaultBusyTimeout{5'000};

    // On POSIX systems the file (and so its journal) is readable and writable by its owner only.
    explicit AppDatabase(DatabaseFolders folders = DatabaseFolders::system(),
                         std::chrono::milliseconds busyTimeout = defaultBusyTimeout);
    // Runs every statement already issued, closes the connection and ends the worker.
    ~AppDatabase();
    AppDatabase(const AppDatabase&) = delete;
    AppDatabase& operator=(const AppDatabase&) = delete;

    // Runs a job on the worker with the open connection. The job may run several statements (they
    // still stand alone: no transaction is opened). Its failure, or the failure to open the
    // database, is rethrown to the awaiting caller.
    template <class T>
    QCoro::Task<T> run(std::function<T(DatabaseSession&)> job);

    // The same for a job that yields nothing, issued from any thread (a reading job's, say): the
    // future ends once the job has run, with its failure or the failure to open the database, and
    // ends cancelled when the database closed before it ran.
    QFuture<void> start(std::function<void(DatabaseSession&)> job);

    // Closes the connection after the statements issued before it; statements issued later fail.
    QCoro::Task<void> close();

    // The upgrade steps from an older schema version, in order (run on the worker while opening).
    static void migration(SqlConnection& connection, std::int64_t from);

    // The path of the file for a documents folder (UTF-8).
    static std::string filePath(const std::string& documentsFolder);

private:
    using Job = std::function<void(DatabaseSession*, std::exception_ptr)>;
    void _enqueue(Job job);

    std::unique_ptr<database_detail::DatabaseWorker> _worker;
};

template <class T>
QCoro::Task<T> AppDatabase::run(std::function<T(DatabaseSession&)> job)
{
    struct Pending {
        QPromise<void> promise;
        std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    };
    auto pending = std::make_shared<Pending>();
    QFuture<void> future = pending->promise.future();
    pending->promise.start();
    Job entry = [pending, job = std::move(job)](DatabaseSession* session, std::exception_ptr openError) {
        try {
            if (openError)
                std::rethrow_exception(openError);
            if constexpr (std::is_void_v<T>) {
                job(*session);
                pending->value = true;
            } else {
                pending->value.emplace(job(*session));
            }
        } catch (...) {
            pending->promise.setException(std::current_exception());
        }
        pending->promise.finish();
    };
    _enqueue(std::move(entry));
    // Only the shared state is touched after this point: the database may be gone by then.
    co_await future; // rethrows the job's failure
    if (!pending->value)
        throw std::runtime_error("The database was closed before the statement ran.");
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*pending->value);
}

} // namespace kelbrook
