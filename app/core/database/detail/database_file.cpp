#include "detail/database_file.h"

#include "core/database/app_database.h"
#include "core/database/database_tables.h"
#include "detail/sql_connection.h"

#include <sqlite3.h>

#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

namespace kelbrook::database_detail {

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
        failWithSqlite(nullptr, rc);
#else
    char* copy = sqlite3_mprintf("%s", folder->c_str());
    if (!copy)
        failWithSqlite(nullptr, SQLITE_NOMEM);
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

sqlite3* openDatabaseFile(const DatabaseFolders& folders)
{
    setTemporaryFolderOnce(folders);
    std::optional<std::string> documents = folders.documents ? folders.documents() : std::nullopt;
    if (!documents || documents->empty())
        throw std::runtime_error("The documents folder could not be found.");
    const std::string path = AppDatabase::filePath(*documents);
    sqlite3* handle = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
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
    return handle;
}

} // namespace kelbrook::database_detail
