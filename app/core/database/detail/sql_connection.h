#pragma once

// The thin layer over SQLite's C API that the tables are written in: statements, the connection as
// a job sees it, and the values bound to parameters. Used only on the database worker thread.

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace kelbrook {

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

// Throws the DatabaseError of a failed SQLite call: the connection's own message and extended code
// when there is a connection, else the text of the result code.
[[noreturn]] void failWithSqlite(sqlite3* db, int rc);

} // namespace kelbrook
