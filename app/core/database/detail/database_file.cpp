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
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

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
// journal the same permissions as the file. A symbolic link in the file's place is never followed
// (no other file's mode is changed, nothing is created at the link's target); SQLite's own opening,
// which refuses links too, reports it. Other failures are also left to SQLite's opening to report.
void restrictToOwner(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid()
        && (status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        ::fchmod(fd, status.st_mode & S_IRWXU);
    ::close(fd);
}
#endif

// The documents folder is created when it is missing (a fresh profile may have none); its parent
// must exist.
void createFolderWhenMissing(const std::string& folder)
{
    const std::filesystem::path path(std::u8string(folder.begin(), folder.end()));
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        return;
    error.clear();
    if (std::filesystem::create_directory(path, error) || std::filesystem::is_directory(path))
        return;
    throw StoreUnavailable(SQLITE_CANTOPEN, folder,
                           "the folder could not be created (" + (error ? error.message() : "not a folder") + ")");
}

// The flags of the opening: read and write, created when missing, never through a symbolic link.
int openFlags()
{
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
#ifdef SQLITE_OPEN_NOFOLLOW
    flags |= SQLITE_OPEN_NOFOLLOW;
#endif
    return flags;
}

// Whether a failure to open may pass: another program holding a lock, or memory running short.
bool isPassing(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED || primary == SQLITE_NOMEM || primary == SQLITE_INTERRUPT;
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

// Opens the file and brings it to the current schema; DatabaseError as SQLite reports it.
sqlite3* openAndPrepare(const std::string& path, std::chrono::milliseconds busyTimeout)
{
#ifndef _WIN32
    restrictToOwner(path);
#endif
    sqlite3* handle = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &handle, openFlags(), nullptr);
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

} // namespace

sqlite3* openDatabaseFile(const DatabaseFolders& folders, std::chrono::milliseconds busyTimeout)
{
    setTemporaryFolderOnce(folders);
    std::optional<std::string> documents = folders.documents ? folders.documents() : std::nullopt;
    if (!documents || documents->empty())
        throw StoreUnavailable(SQLITE_CANTOPEN, "the documents folder", "the folder could not be found");
    createFolderWhenMissing(*documents);
    try {
        return openAndPrepare(AppDatabase::filePath(*documents), busyTimeout);
    } catch (const DatabaseError& e) {
        if (isPassing(e.code()))
            throw;
        throw StoreUnavailable(e.code(), *documents, e.what());
    }
}

} // namespace kelbrook::database_detail
