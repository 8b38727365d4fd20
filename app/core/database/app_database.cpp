#include "core/database/app_database.h"

#include <QDir>
#include <QStandardPaths>

#include <sqlite3.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <limits>
#include <mutex>
#include <thread>

namespace kelbrook {

UnixTime toUnixTime(std::chrono::system_clock::time_point instant)
{
    // duration_cast cuts toward zero, as the stored format asks.
    return UnixTime(std::chrono::duration_cast<std::chrono::seconds>(instant.time_since_epoch()));
}

namespace {

std::int64_t secondsOf(UnixTime t) { return t.time_since_epoch().count(); }
UnixTime timeOf(std::int64_t seconds) { return UnixTime(std::chrono::seconds(seconds)); }

[[noreturn]] void fail(sqlite3* db, int rc)
{
    if (db)
        throw DatabaseError(sqlite3_extended_errcode(db), sqlite3_errmsg(db));
    throw DatabaseError(rc, sqlite3_errstr(rc));
}

void addText(std::vector<ColumnValue>& out, const char* column, const Slot<std::string>& slot)
{
    if (slot)
        out.push_back({column, *slot});
}

void addTime(std::vector<ColumnValue>& out, const char* column, const Slot<UnixTime>& slot)
{
    if (slot)
        out.push_back({column, secondsOf(*slot)});
}

std::string quoted(const char* name) { return std::string("\"") + name + "\""; }

// INSERT [OR REPLACE] INTO "table" ("a", "b") VALUES (?1, ?2), values bound in order.
void insertRow(SqlConnection& connection, const char* table, const std::vector<ColumnValue>& columns,
               InsertMode mode)
{
    std::string sql = mode == InsertMode::replace ? "INSERT OR REPLACE INTO " : "INSERT INTO ";
    sql += quoted(table);
    if (columns.empty()) {
        sql += " DEFAULT VALUES";
    } else {
        std::string names, marks;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i) {
                names += ", ";
                marks += ", ";
            }
            names += quoted(columns[i].column);
            marks += '?';
            marks += std::to_string(i + 1);
        }
        sql += " (" + names + ") VALUES (" + marks + ")";
    }
    SqlStatement statement = connection.prepare(sql);
    for (std::size_t i = 0; i < columns.size(); ++i)
        statement.bind(static_cast<int>(i + 1), columns[i].value);
    statement.run();
}

constexpr const char* localDraftColumns =
    "\"id\", \"company_id\", \"kind\", \"title\", \"payload\", \"status\", \"operation\", "
    "\"retry_count\", \"last_error\", \"last_attempt\", \"created_at\"";

LocalDraft readLocalDraft(const SqlStatement& s)
{
    LocalDraft row;
    row.id = s.text(0);
    row.companyId = s.text(1);
    row.kind = s.text(2);
    row.title = s.text(3);
    row.payload = s.text(4);
    row.status = s.text(5);
    row.operation = s.text(6);
    row.retryCount = s.integer(7);
    if (!s.isNull(8))
        row.lastError = s.text(8);
    if (!s.isNull(9))
        row.lastAttempt = timeOf(s.integer(9));
    row.createdAt = timeOf(s.integer(10));
    return row;
}

} // namespace

// ---- Change records ----------------------------------------------------------------------------

CachedListsCompanion CachedListsCompanion::insert(std::string companyId, std::string path,
                                                  std::string payload,
                                                  std::chrono::system_clock::time_point cachedAt)
{
    CachedListsCompanion c;
    c.companyId = std::move(companyId);
    c.path = std::move(path);
    c.payload = std::move(payload);
    c.cachedAt = toUnixTime(cachedAt);
    return c;
}

std::vector<ColumnValue> CachedListsCompanion::presentColumns() const
{
    std::vector<ColumnValue> out;
    addText(out, "company_id", companyId);
    addText(out, "path", path);
    addText(out, "payload", payload);
    addTime(out, "cached_at", cachedAt);
    return out;
}

LocalDraftsCompanion LocalDraftsCompanion::insert(std::string id, std::string companyId,
                                                  std::string kind, std::string title,
                                                  std::string payload, std::string status,
                                                  std::chrono::system_clock::time_point createdAt)
{
    LocalDraftsCompanion c;
    c.id = std::move(id);
    c.companyId = std::move(companyId);
    c.kind = std::move(kind);
    c.title = std::move(title);
    c.payload = std::move(payload);
    c.status = std::move(status);
    c.createdAt = toUnixTime(createdAt);
    return c;
}

std::vector<ColumnValue> LocalDraftsCompanion::presentColumns() const
{
    std::vector<ColumnValue> out;
    addText(out, "id", id);
    addText(out, "company_id", companyId);
    addText(out, "kind", kind);
    addText(out, "title", title);
    addText(out, "payload", payload);
    addText(out, "status", status);
    addText(out, "operation", operation);
    if (retryCount)
        out.push_back({"retry_count", *retryCount});
    if (lastError)
        out.push_back({"last_error", *lastError ? SqlValue(**lastError) : SqlValue()});
    if (lastAttempt)
        out.push_back({"last_attempt", *lastAttempt ? SqlValue(secondsOf(**lastAttempt)) : SqlValue()});
    addTime(out, "created_at", createdAt);
    return out;
}

// ---- Statements and connection -----------------------------------------------------------------

SqlStatement::SqlStatement(sqlite3* db, std::string_view sql) : _db(db)
{
    if (sql.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw DatabaseError(SQLITE_TOOBIG, "string or blob too big");
    const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &_statement, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(_statement);
        _statement = nullptr;
        fail(db, rc);
    }
}

SqlStatement::~SqlStatement() { sqlite3_finalize(_statement); }

void SqlStatement::bind(int index, const SqlValue& value)
{
    int rc = SQLITE_OK;
    switch (value.kind) {
    case SqlValue::Kind::text:
        rc = sqlite3_bind_text64(_statement, index, value.text.data(), value.text.size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
        break;
    case SqlValue::Kind::integer:
        rc = sqlite3_bind_int64(_statement, index, value.integer);
        break;
    case SqlValue::Kind::null:
        rc = sqlite3_bind_null(_statement, index);
        break;
    }
    if (rc != SQLITE_OK)
        fail(_db, rc);
}

bool SqlStatement::step()
{
    const int rc = sqlite3_step(_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    fail(_db, rc);
}

void SqlStatement::run()
{
    while (step()) {
    }
}

int SqlStatement::columnCount() const { return sqlite3_column_count(_statement); }

bool SqlStatement::isNull(int column) const
{
    return sqlite3_column_type(_statement, column) == SQLITE_NULL;
}

std::int64_t SqlStatement::integer(int column) const { return sqlite3_column_int64(_statement, column); }

std::string SqlStatement::text(int column) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(_statement, column));
    const int size = sqlite3_column_bytes(_statement, column);
    return data ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

void SqlConnection::execute(std::string_view sql) { prepare(sql).run(); }

int SqlConnection::changes() const { return sqlite3_changes(_db); }

std::int64_t SqlConnection::userVersion()
{
    SqlStatement s = prepare("PRAGMA user_version");
    return s.step() ? s.integer(0) : 0;
}

void SqlConnection::setUserVersion(std::int64_t version)
{
    // PRAGMA takes no bound parameters; the value is our own integer.
    std::string sql = "PRAGMA user_version = ";
    sql += std::to_string(version);
    execute(sql);
}

// ---- Tables ------------------------------------------------------------------------------------

const char* const CachedListsTable::createStatement =
    "CREATE TABLE IF NOT EXISTS \"cached_lists\" ("
    "\"company_id\" TEXT NOT NULL, "
    "\"path\" TEXT NOT NULL, "
    "\"payload\" TEXT NOT NULL, "
    "\"cached_at\" INTEGER NOT NULL, "
    "PRIMARY KEY (\"company_id\", \"path\"))";

std::optional<CachedList> CachedListsTable::selectByKey(const std::string& companyId,
                                                        const std::string& path)
{
    SqlStatement s = _connection.prepare(
        "SELECT \"company_id\", \"path\", \"payload\", \"cached_at\" FROM \"cached_lists\" "
        "WHERE \"company_id\" = ?1 AND \"path\" = ?2");
    s.bind(1, companyId);
    s.bind(2, path);
    if (!s.step())
        return std::nullopt;
    return CachedList{s.text(0), s.text(1), s.text(2), timeOf(s.integer(3))};
}

void CachedListsTable::insert(const CachedListsCompanion& row, InsertMode mode)
{
    insertRow(_connection, name, row.presentColumns(), mode);
}

const char* const LocalDraftsTable::createStatement =
    "CREATE TABLE IF NOT EXISTS \"local_drafts\" ("
    "\"id\" TEXT NOT NULL, "
    "\"company_id\" TEXT NOT NULL, "
    "\"kind\" TEXT NOT NULL, "
    "\"title\" TEXT NOT NULL, "
    "\"payload\" TEXT NOT NULL, "
    "\"status\" TEXT NOT NULL, "
    "\"operation\" TEXT NOT NULL DEFAULT 'create', "
    "\"retry_count\" INTEGER NOT NULL DEFAULT 0, "
    "\"last_error\" TEXT NULL, "
    "\"last_attempt\" INTEGER NULL, "
    "\"created_at\" INTEGER NOT NULL, "
    "PRIMARY KEY (\"id\"))";

const std::vector<std::string> LocalDraftsTable::upgradeFromVersion1 = {
    "ALTER TABLE \"local_drafts\" ADD COLUMN \"operation\" TEXT NOT NULL DEFAULT 'create'",
    "ALTER TABLE \"local_drafts\" ADD COLUMN \"retry_count\" INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE \"local_drafts\" ADD COLUMN \"last_error\" TEXT NULL",
    "ALTER TABLE \"local_drafts\" ADD COLUMN \"last_attempt\" INTEGER NULL",
};

std::vector<LocalDraft> LocalDraftsTable::selectByCompany(const std::string& companyId,
                                                          const std::optional<std::string>& status,
                                                          SortOrder order)
{
    const char* direction = order == SortOrder::ascending ? "ASC" : "DESC";
    std::string sql = std::string("SELECT ") + localDraftColumns +
                      " FROM \"local_drafts\" WHERE \"company_id\" = ?1";
    if (status)
        sql += " AND \"status\" = ?2";
    sql += std::string(" ORDER BY \"created_at\" ") + direction + ", rowid " + direction;
    SqlStatement s = _connection.prepare(sql);
    s.bind(1, companyId);
    if (status)
        s.bind(2, *status);
    std::vector<LocalDraft> rows;
    while (s.step())
        rows.push_back(readLocalDraft(s));
    return rows;
}

std::vector<LocalDraft> LocalDraftsTable::selectById(const std::string& id)
{
    SqlStatement s = _connection.prepare(std::string("SELECT ") + localDraftColumns +
                                         " FROM \"local_drafts\" WHERE \"id\" = ?1");
    s.bind(1, id);
    std::vector<LocalDraft> rows;
    while (s.step())
        rows.push_back(readLocalDraft(s));
    return rows;
}

void LocalDraftsTable::insert(const LocalDraftsCompanion& row, InsertMode mode)
{
    insertRow(_connection, name, row.presentColumns(), mode);
}

int LocalDraftsTable::update(const std::string& id, const LocalDraftsCompanion& changes)
{
    const std::vector<ColumnValue> columns = changes.presentColumns();
    if (columns.empty())
        return 0;
    std::string sql = "UPDATE \"local_drafts\" SET ";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i)
            sql += ", ";
        sql += quoted(columns[i].column);
        sql += " = ?";
        sql += std::to_string(i + 1);
    }
    const int idIndex = static_cast<int>(columns.size() + 1);
    sql += " WHERE \"id\" = ?";
    sql += std::to_string(idIndex);
    SqlStatement s = _connection.prepare(sql);
    for (std::size_t i = 0; i < columns.size(); ++i)
        s.bind(static_cast<int>(i + 1), columns[i].value);
    s.bind(idIndex, id);
    s.run();
    return _connection.changes();
}

int LocalDraftsTable::remove(const std::string& id)
{
    SqlStatement s = _connection.prepare("DELETE FROM \"local_drafts\" WHERE \"id\" = ?1");
    s.bind(1, id);
    s.run();
    return _connection.changes();
}

// ---- Folders -----------------------------------------------------------------------------------

DatabaseFolders DatabaseFolders::system()
{
    DatabaseFolders folders;
    folders.documents = []() -> std::optional<std::string> {
        const QString path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (path.isEmpty())
            return std::nullopt;
        return QDir::toNativeSeparators(path).toStdString();
    };
    folders.temporary = []() -> std::optional<std::string> {
        const QString path = QDir::tempPath();
        if (path.isEmpty())
            return std::nullopt;
        return QDir::toNativeSeparators(path).toStdString();
    };
    return folders;
}

std::string AppDatabase::filePath(const std::string& documentsFolder)
{
    const std::u8string folder(documentsFolder.begin(), documentsFolder.end());
    const std::u8string joined = (std::filesystem::path(folder) / fileName).u8string();
    return std::string(joined.begin(), joined.end());
}

// ---- Opening and migration ---------------------------------------------------------------------

namespace {

std::mutex temporaryFolderMutex;
bool temporaryFolderSet = false;

// The first opening of any database of the program hands SQLite the temporary folder.
void setTemporaryFolderOnce(const DatabaseFolders& folders)
{
    std::lock_guard lock(temporaryFolderMutex);
    if (temporaryFolderSet)
        return;
    std::optional<std::string> folder = folders.temporary ? folders.temporary() : std::nullopt;
    temporaryFolderSet = true;
    if (!folder || folder->empty())
        return;
#ifdef _WIN32
    const int rc = sqlite3_win32_set_directory8(SQLITE_WIN32_TEMP_DIRECTORY_TYPE, folder->c_str());
    if (rc != SQLITE_OK)
        fail(nullptr, rc);
#else
    char* copy = sqlite3_mprintf("%s", folder->c_str());
    if (!copy)
        fail(nullptr, SQLITE_NOMEM);
    sqlite3_free(sqlite3_temp_directory);
    sqlite3_temp_directory = copy;
#endif
}

// Brings a freshly opened file to the current schema.
void prepareSchema(SqlConnection& connection)
{
    const std::int64_t version = connection.userVersion();
    if (version == AppDatabase::schemaVersion)
        return;
    if (version == 0) {
        connection.execute(CachedListsTable::createStatement);
        connection.execute(LocalDraftsTable::createStatement);
        connection.setUserVersion(AppDatabase::schemaVersion);
        return;
    }
    // The upgrade and the new version are written together: a run that stops half-way through
    // leaves the file at its old version with its old columns, so the next opening can upgrade it.
    connection.execute("BEGIN IMMEDIATE");
    try {
        if (version < AppDatabase::schemaVersion)
            AppDatabase::migration(connection, version);
        connection.setUserVersion(AppDatabase::schemaVersion);
        connection.execute("COMMIT");
    } catch (...) {
        sqlite3_exec(connection.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

} // namespace

void AppDatabase::migration(SqlConnection& connection, std::int64_t from)
{
    if (from < 2) {
        for (const std::string& statement : LocalDraftsTable::upgradeFromVersion1)
            connection.execute(statement);
    }
}

// ---- The worker --------------------------------------------------------------------------------

struct AppDatabase::Worker {
    struct Entry {
        bool needsConnection;
        Job job;
    };

    explicit Worker(DatabaseFolders f) : folders(std::move(f)) {}

    DatabaseFolders folders;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Entry> queue;
    bool stopping = false;
    std::thread thread;

    // Touched only on the worker thread.
    sqlite3* db = nullptr;
    bool closed = false;

    void open()
    {
        if (db)
            return;
        if (closed)
            throw DatabaseError(SQLITE_MISUSE, "The database is closed.");
        setTemporaryFolderOnce(folders);
        std::optional<std::string> documents = folders.documents ? folders.documents() : std::nullopt;
        if (!documents || documents->empty())
            throw std::runtime_error("The documents folder could not be found.");
        const std::string path = AppDatabase::filePath(*documents);
        sqlite3* handle = nullptr;
        const int rc = sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                       nullptr);
        if (rc != SQLITE_OK) {
            const DatabaseError error(handle ? sqlite3_extended_errcode(handle) : rc,
                                      handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc));
            sqlite3_close_v2(handle);
            throw error;
        }
        sqlite3_extended_result_codes(handle, 1);
        try {
            SqlConnection connection(handle);
            prepareSchema(connection);
        } catch (...) {
            sqlite3_close_v2(handle);
            throw;
        }
        db = handle;
    }

    void closeConnection()
    {
        closed = true;
        if (db) {
            sqlite3_close_v2(db);
            db = nullptr;
        }
    }

    void loop()
    {
        for (;;) {
            Entry entry;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stopping || !queue.empty(); });
                if (queue.empty())
                    break;
                entry = std::move(queue.front());
                queue.pop_front();
            }
            if (!entry.needsConnection) {
                entry.job(nullptr, nullptr);
                continue;
            }
            std::exception_ptr openError;
            try {
                open();
            } catch (...) {
                openError = std::current_exception();
            }
            if (openError) {
                entry.job(nullptr, openError);
            } else {
                SqlConnection connection(db);
                DatabaseSession session(connection);
                entry.job(&session, nullptr);
            }
        }
        closeConnection();
    }
};

AppDatabase::AppDatabase(DatabaseFolders folders) : _worker(std::make_unique<Worker>(std::move(folders)))
{
    _worker->thread = std::thread([worker = _worker.get()] { worker->loop(); });
}

AppDatabase::~AppDatabase()
{
    {
        std::lock_guard lock(_worker->mutex);
        _worker->stopping = true;
    }
    _worker->wake.notify_one();
    _worker->thread.join();
}

void AppDatabase::_enqueue(Job job)
{
    {
        std::lock_guard lock(_worker->mutex);
        _worker->queue.push_back({true, std::move(job)});
    }
    _worker->wake.notify_one();
}

QCoro::Task<void> AppDatabase::close()
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    Worker* worker = _worker.get();
    {
        std::lock_guard lock(worker->mutex);
        worker->queue.push_back({false, [worker, promise](DatabaseSession*, std::exception_ptr) {
                                     worker->closeConnection();
                                     promise->finish();
                                 }});
    }
    worker->wake.notify_one();
    co_await future;
}

} // namespace kelbrook
