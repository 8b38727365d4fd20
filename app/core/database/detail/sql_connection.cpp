/*
 * Wraps SQLite calls so that any failing result code becomes a DatabaseError, carrying the
 * connection's extended code and message when a connection is given. A statement is compiled in
 * its constructor and finalized in its destructor. SqlConnection builds statements on the handle
 * it was given but never closes that handle.
 */
#include "detail/sql_connection.h"

#include "core/database/app_database.h"

#include <sqlite3.h>

#include <limits>

namespace kelbrook {

void failWithSqlite(sqlite3* db, int rc)
{
    if (db)
        throw DatabaseError(sqlite3_extended_errcode(db), sqlite3_errmsg(db));
    throw DatabaseError(rc, sqlite3_errstr(rc));
}

SqlStatement::SqlStatement(sqlite3* db, std::string_view sql) : _db(db)
{
    // sqlite3_prepare_v2 takes the length as an int, so longer text is refused before the cast
    // could wrap.
    if (sql.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw DatabaseError(SQLITE_TOOBIG, "string or blob too big");
    // Only the first statement in sql is compiled and any text after it is ignored, so execute
    // runs one statement per call.
    const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &_statement, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(_statement);
        _statement = nullptr;
        failWithSqlite(db, rc);
    }
}

SqlStatement::~SqlStatement() { sqlite3_finalize(_statement); }

void SqlStatement::bind(int index, const SqlValue& value)
{
    int rc = SQLITE_OK;
    switch (value.kind) {
    case SqlValue::Kind::text:
        // SQLITE_TRANSIENT makes SQLite copy the text, so the SqlValue may be destroyed as soon as
        // bind returns.
        rc =
            sqlite3_bind_text64(_statement, index, value.text.data(), value.text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    case SqlValue::Kind::integer:
        rc = sqlite3_bind_int64(_statement, index, value.integer);
        break;
    case SqlValue::Kind::null:
        rc = sqlite3_bind_null(_statement, index);
        break;
    }
    if (rc != SQLITE_OK)
        failWithSqlite(_db, rc);
}

bool SqlStatement::step()
{
    const int rc = sqlite3_step(_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    failWithSqlite(_db, rc);
}

void SqlStatement::run()
{
    while (step()) {}
}

int SqlStatement::columnCount() const { return sqlite3_column_count(_statement); }

bool SqlStatement::isNull(int column) const { return sqlite3_column_type(_statement, column) == SQLITE_NULL; }

std::int64_t SqlStatement::integer(int column) const { return sqlite3_column_int64(_statement, column); }

std::string SqlStatement::text(int column) const
{
    // The text is fetched before its byte count, the order SQLite needs for the count to match the
    // text it returned. A NULL column yields a null pointer and so an empty string.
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

} // namespace kelbrook
