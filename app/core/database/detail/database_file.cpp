#include "detail/database_file.h"

#include "core/database/app_database.h"
#include "core/database/database_tables.h"
#include "detail/sql_connection.h"

#include <sqlite3.h>

#ifndef _WIN32
#  include <fcntl.h>
#  include <sys/stat.h>
#  include <unistd.h>
#endif

#include <algorithm>
#include <limits>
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

#ifndef _WIN32
// The file holds the shop's customers: it is created readable and writable by its owner only, and a
// file left readable by others (by an earlier version) is narrowed to its owner. SQLite gives its
// journal the same permissions as the file. Failures are left to SQLite's own opening to report.
void restrictToOwner(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid()
        && (status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        ::fchmod(fd, status.st_mode & S_IRWXU);
    ::close(fd);
}
#endif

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

sqlite3* openDatabaseFile(const DatabaseFolders& folders, std::chrono::milliseconds busyTimeout)
{
    setTemporaryFolderOnce(folders);
    std::optional<std::string> documents = folders.documents ? folders.documents() : std::nullopt;
    if (!documents || documents->empty())
        throw std::runtime_error("The documents folder could not be found.");
    const std::string path = AppDatabase::filePath(*documents);
#ifndef _WIN32
    restrictToOwner(path);
#endif
    sqlite3* handle = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        const DatabaseError error(handle ? sqlite3_extended_errcode(handle) : rc,
                                  handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc));
        sqlite3_close_v2(handle);
        throw error;
    }
    sqlite3_extended_result_codes(handle, 1);
    // Another program (or a second copy of this one) holding a lock makes statements wait a little
    // rather than fail at once.
    const auto waitMs =
        std::clamp<std::chrono::milliseconds::rep>(busyTimeout.count(), 0, std::numeric_limits<int>::max());
    sqlite3_busy_timeout(handle, static_cast<int>(waitMs));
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
