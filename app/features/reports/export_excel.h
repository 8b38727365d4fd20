#pragma once

#include "core/json/json_value.h"

#include <QString>

#include <optional>
#include <vector>

namespace kelbrook {

// Whether this build can write Excel files (it is built with the spreadsheet library).
bool excelExportAvailable();

// Writes rows (and a report's figures, when it has any) as an Excel workbook (.xlsx) to path,
// replacing the file only once the whole workbook is written. The rows' sheet (named sheetName, cut
// to what Excel allows) has the columns of recordColumns, its header row bold and frozen; a
// report's figures go on a sheet "Figures" before it, as a table of one row. Cells keep their type:
// - text as text, whatever it looks like (mobile numbers, codes, "0012", "=1+1" stay as typed);
//   a text of an ISO date ("2026-12-18") is a date, of an ISO time ("2026-12-12T10:20:00Z",
//   read as written, zone dropped) a date and time, both shown day first;
// - a number under a key ending in "_paise" as rupees (45050 gives 450.5) in the "₹#,##0.00"
//   format; other numbers as numbers, except whole numbers beyond what a spreadsheet holds exactly
//   (2^53), which are written as the text of their digits;
// - true/false as booleans, null as an empty cell, objects and lists as their compact JSON text;
// - a text longer than a cell holds (32,767 characters) is cut to fit.
// Gives the line to show when the file could not be written, else nothing.
std::optional<QString> writeRecordsXlsx(const QString& path, const Json& figures, const std::vector<Json>& rows,
                                        const QString& sheetName);

} // namespace kelbrook
