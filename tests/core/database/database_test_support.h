#pragma once

// Real database files in a temporary folder for the database and sync tests.

#include "core/database/app_database.h"
#include "core/database/database_tables.h"
#include "support/run_task.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelbrook::test {

// Both lookups point at one folder.
inline DatabaseFolders foldersAt(const std::string& folder)
{
    return {[folder] { return std::optional<std::string>(folder); },
            [folder] { return std::optional<std::string>(folder); }};
}

using SqlRow = std::vector<std::optional<std::string>>;

// Runs one statement on the database's own worker and yields every row, values as text (NULL as
// none).
inline std::vector<SqlRow> query(AppDatabase& db, std::string sql)
{
    return runTask(db.run<std::vector<SqlRow>>([sql](DatabaseSession& session) {
        SqlStatement statement = session.connection.prepare(sql);
        std::vector<SqlRow> rows;
        while (statement.step()) {
            SqlRow row;
            for (int i = 0; i < statement.columnCount(); ++i) {
                if (statement.isNull(i))
                    row.push_back(std::nullopt);
                else
                    row.push_back(statement.text(i));
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }));
}

// Runs SQL on a file directly (for fixtures made before the program's database opens it).
inline void execOnFile(const std::string& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

// Reads rows from a file directly (after the program's database is gone or closed).
inline std::vector<SqlRow> queryFile(const std::string& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    std::vector<SqlRow> rows;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << file;
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db);
    } else {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            SqlRow row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                if (sqlite3_column_type(statement, i) == SQLITE_NULL)
                    row.push_back(std::nullopt);
                else
                    row.push_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, i)));
            }
            rows.push_back(std::move(row));
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

// A temporary documents folder with the program's database in it.
struct TempDatabase {
    QTemporaryDir dir;
    std::shared_ptr<AppDatabase> db;

    TempDatabase() : db(std::make_shared<AppDatabase>(foldersAt(folder()))) {}

    std::string folder() const { return dir.path().toStdString(); }
    std::string file() const { return folder() + "/" + AppDatabase::fileName; }
    std::vector<SqlRow> rows(const std::string& sql) const { return query(*db, sql); }
};

} // namespace kelbrook::test
