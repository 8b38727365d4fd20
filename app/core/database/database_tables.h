#pragma once

// The two tables of the local database as a job on the worker sees them: their rows, the change
// records that insert and update them, and their statements. A job given to AppDatabase::run gets
// a DatabaseSession.

#include "core/database/app_database.h"
#include "detail/sql_connection.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelbrook {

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
    static LocalDraftsCompanion insert(std::string id, std::string companyId, std::string kind, std::string title,
                                       std::string payload, std::string status,
                                       std::chrono::system_clock::time_point createdAt);
    std::vector<ColumnValue> presentColumns() const;
};

enum class InsertMode { plain, replace };
enum class SortOrder { ascending, descending };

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
    std::vector<LocalDraft> selectByCompany(const std::string& companyId, const std::optional<std::string>& status,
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

} // namespace kelbrook
