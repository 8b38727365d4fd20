#pragma once

// Opening the database file on the worker: SQLite's temporary folder (once per program), the file
// in the documents folder, and its schema brought to the current version.

#include <chrono>

struct sqlite3;

namespace kelbrook {

struct DatabaseFolders;

namespace database_detail {

// Opens (creating it when missing, owner-only on POSIX, never through a symbolic link) the database
// file of the folders, creating the documents folder when it is missing, waiting up to busyTimeout
// for locks held by other programs, and brings it to the current schema. A file that cannot be
// opened or made ready throws StoreUnavailable, except a lock or a shortage of memory, which may pass
// and throws SQLite's own DatabaseError; nothing stays open after a failure.
sqlite3* openDatabaseFile(const DatabaseFolders& folders, std::chrono::milliseconds busyTimeout);

} // namespace database_detail
} // namespace kelbrook
