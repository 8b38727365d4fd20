#pragma once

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

struct sqlite3;
struct sqlite3_stmt;

namespace kelbrook {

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

// ---- Rows and change records -------------------------------------------------------------------

// One row of "cached_lists".
struct CachedList {
    std::string companyId;
    std::string path;
    std::string payload;
    UnixTime cachedAt;

    bool operator==(const CachedList&) const = default;
};

// One row of "local_drafts".
struct LocalDraft {
    std::string id;
    std::string companyId;
    std::string kind;
    std::string title;
    std::string payload;
    std::string status;
    std::string operation;
    std::int64_t retryCount = 0;
    std::optional<std::string> lastError;
    std::optional<UnixTime> lastAttempt;
    UnixTime createdAt;

    bool operator==(const LocalDraft&) const = default;
};

// A slot of a change record: absent (std::nullopt) or holding a value. For a nullable column the
// value itself is optional, so Slot<std::optional<T>>{std::nullopt} is absent while
// Slot<std::optional<T>>{std::optional<T>{}} sets the column to NULL.
template <class T>
using Slot = std::optional<T>;

// A value bound to a statement parameter: NULL, a 64-bit integer or a UTF-8 text.
struct SqlValue {
    enum class Kind { null, integer, text };

    SqlValue() = default;
    SqlValue(std::int64_t value) : kind(Kind::integer), integer(value) {}
    SqlValue(std::string value) : kind(Kind::text), text(std::move(value)) {}

    Kind kind = Kind::null;
    std::int64_t integer = 0;
    std::string text;
};

struct ColumnValue {
    const char* column; // a fixed SQL column name of the table, never outside input
    SqlValue value;
};

// Changes to a "cached_lists" row. On insert an absent slot takes the column's default; on update
// it leaves the column unchanged.
struct CachedListsCompanion {
    Slot<std::string> companyId;
    Slot<std::string> path;
    Slot<std::string> payload;
    Slot<UnixTime> cachedAt;

    // All four slots set.
    static CachedListsCompanion insert(std::string companyId, std::string path, std::string payload,
                                       std::chrono::system_clock::time_point cachedAt);
    // The present slots in column order.
    std::vector<ColumnValue> presentColumns() const;
};

// Changes to a "local_drafts" row.
struct LocalDraftsCompanion {
    Slot<std::string> id;
    Slot<std::string> companyId;
    Slot<std::string> kind;
    Slot<std::string> title;
    Slot<std::string> payload;
    Slot<std::string> status;
    Slot<std::string> operation;
    Slot<std::int64_t> retryCount;
    Slot<std::optional<std::string>> lastError;
    Slot<std::optional<UnixTime>> lastAttempt;
    Slot<UnixTime> createdAt;

    // "id", "company_id", "kind", "title", "payload", "status" and "created_at" set; "operation",
    // "retry_count", "last_error" and "last_attempt" absent (they take their defaults).
    static LocalDraftsCompanion insert(std::string id, std::string companyId, std::string kind,
                                       std::string title, std::string payload, std::string status,
                                       std::chrono::system_clock::time_point createdAt);
    std::vector<ColumnValue> presentColumns() const;
};

enum class InsertMode { plain, replace };
enum class SortOrder { ascending, descending };

// ---- Worker-side access ------------------------------------------------------------------------
// Everything below until AppDatabase is used only on the database worker thread, inside a job
// given to AppDatabase::run.

class SqlStatement {
public:
    SqlStatement(sqlite3* db, std::string_view sql);
    ~SqlStatement();
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;

    // Parameters are numbered from 1.
    void bind(int index, const SqlValue& value);
    // Steps once: true while a row is available.
    bool step();
    // Steps to the end (for statements that return no rows).
    void run();

    int columnCount() const;
    bool isNull(int column) const;
    std::int64_t integer(int column) const;
    std::string text(int column) const;

private:
    sqlite3* _db;
    sqlite3_stmt* _statement = nullptr;
};

// The one open connection, as a job sees it.
class SqlConnection {
public:
    explicit SqlConnection(sqlite3* db) : _db(db) {}
    sqlite3* handle() const { return _db; }

    void execute(std::string_view sql);
    SqlStatement prepare(std::string_view sql) { return SqlStatement(_db, sql); }
    // Rows changed by the last INSERT, UPDATE or DELETE.
    int changes() const;
    std::int64_t userVersion();
    void setUserVersion(std::int64_t version);

private:
    sqlite3* _db;
};

// Statements on "cached_lists".
class CachedListsTable {
public:
    static constexpr const char* name = "cached_lists";
    static const char* const createStatement;

    explicit CachedListsTable(SqlConnection& connection) : _connection(connection) {}

    std::optional<CachedList> selectByKey(const std::string& companyId, const std::string& path);
    void insert(const CachedListsCompanion& row, InsertMode mode = InsertMode::plain);

private:
    SqlConnection& _connection;
};

// Statements on "local_drafts".
class LocalDraftsTable {
public:
    static constexpr const char* name = "local_drafts";
    static const char* const createStatement;
    // The columns that version 2 added, each as it is added to a version 1 table.
    static const std::vector<std::string> upgradeFromVersion1;

    explicit LocalDraftsTable(SqlConnection& connection) : _connection(connection) {}

    // The rows of a shop (optionally only those of one status) by "created_at" in the given
    // order; rows saved within the same second keep the order in which they were inserted.
    std::vector<LocalDraft> selectByCompany(const std::string& companyId,
                                            const std::optional<std::string>& status,
                                            SortOrder order);
    std::vector<LocalDraft> selectById(const std::string& id);
    void insert(const LocalDraftsCompanion& row, InsertMode mode = InsertMode::plain);
    // Sets the present slots of the row with this id; yields the number of rows changed.
    int update(const std::string& id, const LocalDraftsCompanion& changes);
    // Deletes the row with this id; yields the number of rows deleted.
    int remove(const std::string& id);

private:
    SqlConnection& _connection;
};

// What a job is given: the open connection and its two tables.
struct DatabaseSession {
    explicit DatabaseSession(SqlConnection& c) : connection(c), cachedLists(c), localDrafts(c) {}
    SqlConnection& connection;
    CachedListsTable cachedLists;
    LocalDraftsTable localDrafts;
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

    explicit AppDatabase(DatabaseFolders folders = DatabaseFolders::system());
    // Runs every statement already issued, closes the connection and ends the worker.
    ~AppDatabase();
    AppDatabase(const AppDatabase&) = delete;
    AppDatabase& operator=(const AppDatabase&) = delete;

    // Runs a job on the worker with the open connection. The job may run several statements (they
    // still stand alone: no transaction is opened). Its failure, or the failure to open the
    // database, is rethrown to the awaiting caller.
    template <class T>
    QCoro::Task<T> run(std::function<T(DatabaseSession&)> job);

    // Closes the connection after the statements issued before it; statements issued later fail.
    QCoro::Task<void> close();

    // The upgrade steps from an older schema version, in order (run on the worker while opening).
    static void migration(SqlConnection& connection, std::int64_t from);

    // The path of the file for a documents folder (UTF-8).
    static std::string filePath(const std::string& documentsFolder);

    struct Worker;

private:
    using Job = std::function<void(DatabaseSession*, std::exception_ptr)>;
    void _enqueue(Job job);

    std::unique_ptr<Worker> _worker;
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
