#pragma once

#include "core/json/json_value.h"

#include <string>
#include <vector>

namespace kelbrook {

// One column of a table of rows: the key it reads and the name its header shows.
struct RecordColumn {
    std::string key;
    std::string header;
};

// The columns of rows as recordsCsv heads them: every key of every object row, in the order first
// met; a key ending in "_paise" headed without that ending unless another column has that name.
std::vector<RecordColumn> recordColumns(const std::vector<Json>& rows);

// The rows of a report or a list as CSV text for spreadsheet programs:
// - UTF-8 with a byte-order mark in front, lines ended by CR LF;
// - a header line with one column per key met in any row, in the order first met; then one line per
//   row that is an object (other values are skipped), a key the row lacks giving an empty cell;
// - text as it is, numbers as in JSON (a whole number too large for 64 bits written with all its
//   digits, never with an exponent), true/false, null as an empty cell, an object or a list as
//   compact JSON text;
// - money: a number under a key ending in "_paise" is written in rupees with two decimals (45050
//   gives 450.50, cut toward zero to whole paise) under the key without the suffix ("rent_paise" is
//   headed "rent"), unless another column already has that name. A text there that is a whole
//   number too large for 64 bits (the service reader's form of such a number, parseServiceJson) is
//   paise too, every digit kept; any other text stays as it is;
// - a cell that holds a comma, a double quote, CR or LF is put in double quotes, its quotes doubled;
// - a text cell (or header) that a spreadsheet would run as a formula gets a "'" in front: one that
//   begins, after any spaces and byte-order marks, with "=", "+", "-", "@", a tab, CR or one of the
//   fullwidth "＝", "＋", "－", "＠". A plain signed number ("-5", "+918813008892", "-2.5") is kept as
//   it is; one with a fullwidth sign is not plain.
// Without any key in any row the text is the byte-order mark alone.
std::string recordsCsv(const std::vector<Json>& rows);

// A report as CSV text: its figures (an object of named values) as a table of one row, then an empty
// line, then its rows as recordsCsv writes them (one byte-order mark, at the very start). Without
// figures this is recordsCsv(rows); without rows only the figures' table.
std::string reportCsv(const Json& figures, const std::vector<Json>& rows);

} // namespace kelbrook
