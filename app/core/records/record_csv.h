#pragma once

#include "core/api/json_codec.h"

#include <string>
#include <vector>

namespace kelbrook {

// The rows of a report or a list as CSV text for spreadsheet programs:
// - UTF-8 with a byte-order mark in front, lines ended by CR LF;
// - a header line with one column per key met in any row, in the order first met; then one line per
//   row that is an object (other values are skipped), a key the row lacks giving an empty cell;
// - text as it is, numbers as in JSON, true/false, null as an empty cell, an object or a list as
//   compact JSON text;
// - a cell that holds a comma, a double quote, CR or LF is put in double quotes, its quotes doubled;
// - a text cell (or header) that begins with "=", "+", "-", "@", a tab or CR gets a "'" in front, so
//   that no spreadsheet reads it as a formula. Numbers are left alone: -1500 stays a number.
// Without any key in any row the text is the byte-order mark alone.
std::string recordsCsv(const std::vector<Json>& rows);

} // namespace kelbrook
