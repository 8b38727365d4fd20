#include "core/records/record_csv.h"

#include "core/records/shop_record.h"

#include <algorithm>
#include <string_view>

namespace kelbrook {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";

// The columns: every key of every object row, in the order first met.
std::vector<std::string> columnsOf(const std::vector<Json>& rows)
{
    std::vector<std::string> columns;
    for (const Json& row : rows) {
        if (!row.is_object())
            continue;
        for (auto it = row.begin(); it != row.end(); ++it) {
            if (std::find(columns.begin(), columns.end(), it.key()) == columns.end())
                columns.push_back(it.key());
        }
    }
    return columns;
}

// A spreadsheet takes a cell that begins with one of these for a formula (or a formula's start).
bool startsLikeFormula(std::string_view text)
{
    return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

void appendCell(std::string& out, std::string text, bool inert)
{
    if (inert && startsLikeFormula(text))
        text.insert(text.begin(), '\'');
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        out += text;
        return;
    }
    out += '"';
    for (const char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

void appendRow(std::string& out, const Json& row, const std::vector<std::string>& columns)
{
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0)
            out += ',';
        const auto found = row.find(columns[i]);
        if (found == row.end())
            continue;
        appendCell(out, plainText(*found), !found->is_number());
    }
    out += kLineEnd;
}

} // namespace

std::string recordsCsv(const std::vector<Json>& rows)
{
    std::string out(kByteOrderMark);
    const std::vector<std::string> columns = columnsOf(rows);
    if (columns.empty())
        return out;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0)
            out += ',';
        appendCell(out, columns[i], true);
    }
    out += kLineEnd;
    for (const Json& row : rows) {
        if (row.is_object())
            appendRow(out, row, columns);
    }
    return out;
}

} // namespace kelbrook
