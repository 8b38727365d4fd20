/*
 * Turns change records into parameterised SQL for the two tables and reads their rows back. A
 * companion lists only its present slots as column/value pairs, in column order. insertRow and
 * LocalDraftsTable::update build the column names and numbered placeholders from that one list and
 * bind its values in the same order, so names and values cannot drift apart. Reads select a fixed
 * column list that readLocalDraft decodes by position, and every time is stored and read as whole
 * seconds since the epoch.
 */
#include "core/database/database_tables.h"

#include "detail/sql_connection.h"

namespace kelbrook {

namespace {

// secondsOf and timeOf are inverses: a stored 90 reads back as 90 s after the epoch, and writes
// out again as 90.
std::int64_t secondsOf(UnixTime t) { return t.time_since_epoch().count(); }
UnixTime timeOf(std::int64_t seconds) { return UnixTime(std::chrono::seconds(seconds)); }

// An absent slot adds nothing, so on insert the column takes its default and on update it is left
// unchanged.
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

// Names are wrapped in double quotes only; it is called just with the fixed table and column names
// of this file.
std::string quoted(const char* name) { return std::string("\"") + name + "\""; }

// INSERT [OR REPLACE] INTO "table" ("a", "b") VALUES (?1, ?2), values bound in order.
void insertRow(SqlConnection& connection, const char* table, const std::vector<ColumnValue>& columns, InsertMode mode)
{
    // With replace, SQLite removes a row that clashes on the primary key and then inserts the new
    // one.
    std::string sql = mode == InsertMode::replace ? "INSERT OR REPLACE INTO " : "INSERT INTO ";
    sql += quoted(table);
    // With no present columns, every column takes its default, and the insert then fails on any
    // NOT NULL column that has none.
    if (columns.empty()) {
        sql += " DEFAULT VALUES";
    } else {
        std::string names, marks;
        // For company_id and path this builds ("company_id", "path") VALUES (?1, ?2).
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
    // SQLite numbers parameters from 1, so columns[i] binds to ?(i+1).
    for (std::size_t i = 0; i < columns.size(); ++i)
        statement.bind(static_cast<int>(i + 1), columns[i].value);
    statement.run();
}

// readLocalDraft reads these columns by position (0 to 10), so any change to this list must be
// matched there.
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
    // A NULL last_error reads as no value, not as an empty text, and the same holds for
    // last_attempt below.
    if (!s.isNull(8))
        row.lastError = s.text(8);
    if (!s.isNull(9))
        row.lastAttempt = timeOf(s.integer(9));
    // created_at is NOT NULL in the schema, so it is read without a null check.
    row.createdAt = timeOf(s.integer(10));
    return row;
}

} // namespace

// ---- Change records ----------------------------------------------------------------------------

CachedListsCompanion CachedListsCompanion::insert(std::string companyId, std::string path, std::string payload,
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
    // The slots are added in the table's column order.
    addText(out, "company_id", companyId);
    addText(out, "path", path);
    addText(out, "payload", payload);
    addTime(out, "cached_at", cachedAt);
    return out;
}

LocalDraftsCompanion LocalDraftsCompanion::insert(std::string id, std::string companyId, std::string kind,
                                                  std::string title, std::string payload, std::string status,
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
    // There are two levels here. An absent outer slot leaves the column out entirely. A present
    // slot holding no text binds SqlValue(), which writes NULL, so lastError =
    // std::optional<std::string>{} clears a stored error while lastError = "timeout" sets one.
    if (lastError)
        out.push_back({"last_error", *lastError ? SqlValue(**lastError) : SqlValue()});
    // This uses the same two levels as last_error, and a present time is stored as its seconds.
    if (lastAttempt)
        out.push_back({"last_attempt", *lastAttempt ? SqlValue(secondsOf(**lastAttempt)) : SqlValue()});
    addTime(out, "created_at", createdAt);
    return out;
}

// ---- Tables ------------------------------------------------------------------------------------

const char* const CachedListsTable::createStatement = "CREATE TABLE IF NOT EXISTS \"cached_lists\" ("
                                                      "\"company_id\" TEXT NOT NULL, "
                                                      "\"path\" TEXT NOT NULL, "
                                                      "\"payload\" TEXT NOT NULL, "
                                                      "\"cached_at\" INTEGER NOT NULL, "
                                                      "PRIMARY KEY (\"company_id\", \"path\"))";

// (company_id, path) is the primary key, so at most one row can match and only the first step is
// read.
std::optional<CachedList> CachedListsTable::selectByKey(const std::string& companyId, const std::string& path)
{
    SqlStatement s =
        _connection.prepare("SELECT \"company_id\", \"path\", \"payload\", \"cached_at\" FROM \"cached_lists\" "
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

const char* const LocalDraftsTable::createStatement = "CREATE TABLE IF NOT EXISTS \"local_drafts\" ("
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

// migration runs these in order on a version 1 file. SQLite accepts ADD COLUMN ... NOT NULL only
// with a non-null default, which each NOT NULL column here has, so existing rows stay valid.
const std::vector<std::string> LocalDraftsTable::upgradeFromVersion1 = {
    "ALTER TABLE \"local_drafts\" ADD COLUMN \"operation\" TEXT NOT NULL DEFAULT 'create'",
    "ALTER TABLE \"local_drafts\" ADD COLUMN \"retry_count\" INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE \"local_drafts\" ADD COLUMN \"last_error\" TEXT NULL",
    "ALTER TABLE \"local_drafts\" ADD COLUMN \"last_attempt\" INTEGER NULL",
};

std::vector<LocalDraft> LocalDraftsTable::selectByCompany(const std::string& companyId,
                                                          const std::optional<std::string>& status, SortOrder order)
{
    // The direction applies to both sort keys. Two drafts created in the same second and inserted
    // A then B come out A, B ascending and B, A descending.
    const char* direction = order == SortOrder::ascending ? "ASC" : "DESC";
    std::string sql = std::string("SELECT ") + localDraftColumns + " FROM \"local_drafts\" WHERE \"company_id\" = ?1";
    // ?2 is added and bound only when a status is given, so the placeholders always match the
    // values bound.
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
    // id is the primary key, so the result holds zero or one row.
    SqlStatement s =
        _connection.prepare(std::string("SELECT ") + localDraftColumns + " FROM \"local_drafts\" WHERE \"id\" = ?1");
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
    // With no present slot, no statement is prepared and 0 is returned without touching the file.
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
    // The id placeholder comes after all the SET values. For status and retry_count this builds
    // SET "status" = ?1, "retry_count" = ?2 WHERE "id" = ?3.
    const int idIndex = static_cast<int>(columns.size() + 1);
    sql += " WHERE \"id\" = ?";
    sql += std::to_string(idIndex);
    SqlStatement s = _connection.prepare(sql);
    for (std::size_t i = 0; i < columns.size(); ++i)
        s.bind(static_cast<int>(i + 1), columns[i].value);
    s.bind(idIndex, id);
    s.run();
    // The count is read straight after run(), with no other statement in between, so an unknown id
    // gives 0.
    return _connection.changes();
}

int LocalDraftsTable::remove(const std::string& id)
{
    SqlStatement s = _connection.prepare("DELETE FROM \"local_drafts\" WHERE \"id\" = ?1");
    s.bind(1, id);
    s.run();
    // The count is read straight after the delete, so an id with no row gives 0.
    return _connection.changes();
}

} // namespace kelbrook
