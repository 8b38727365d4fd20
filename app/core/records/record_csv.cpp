#include "core/records/record_csv.h"

#include "core/json/json_number.h"
#include "core/records/shop_record.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <system_error>

namespace kelbrook {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The fullwidth forms of "=", "+", "-" and "@" (U+FF1D, U+FF0B, U+FF0D, U+FF20), which spreadsheets
// read as the formula characters they stand for.
constexpr std::array<std::string_view, 4> kFullwidthFormulaStarts{"\xEF\xBC\x9D", "\xEF\xBC\x8B", "\xEF\xBC\x8D",
                                                                  "\xEF\xBC\xA0"};
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kPaiseSuffix = "_paise";

using Column = RecordColumn;

bool isMoneyKey(std::string_view key) { return key.size() > kPaiseSuffix.size() && key.ends_with(kPaiseSuffix); }

// The columns: every key of every object row, in the order first met.
std::vector<std::string> keysOf(const std::vector<Json>& rows)
{
    std::vector<std::string> keys;
    for (const Json& row : rows) {
        if (!row.is_object())
            continue;
        for (auto it = row.begin(); it != row.end(); ++it) {
            if (std::find(keys.begin(), keys.end(), it.key()) == keys.end())
                keys.push_back(it.key());
        }
    }
    return keys;
}

} // namespace

// Money columns are headed without "_paise", unless that name is a column of its own.
std::vector<RecordColumn> recordColumns(const std::vector<Json>& rows)
{
    const std::vector<std::string> keys = keysOf(rows);
    std::vector<Column> columns;
    for (const std::string& key : keys) {
        std::string header = key;
        if (isMoneyKey(key)) {
            const std::string bare = key.substr(0, key.size() - kPaiseSuffix.size());
            if (std::find(keys.begin(), keys.end(), bare) == keys.end())
                header = bare;
        }
        columns.push_back({key, std::move(header)});
    }
    return columns;
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Skips the digits from at; returns how many there were.
std::size_t skipDigits(std::string_view text, std::size_t& at)
{
    const std::size_t from = at;
    while (at < text.size() && isDigit(text[at]))
        ++at;
    return at - from;
}

// A number as a spreadsheet reads one: an optional sign, digits with an optional fraction, and an
// optional exponent ("-5", "+918813008892", "-2.5", "1e5").
bool isPlainNumber(std::string_view text)
{
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        ++at;
    std::size_t digits = skipDigits(text, at);
    if (at < text.size() && text[at] == '.') {
        ++at;
        digits += skipDigits(text, at);
    }
    if (digits == 0)
        return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            ++at;
        if (skipDigits(text, at) == 0)
            return false;
    }
    return at == text.size();
}

// The text after any leading spaces and byte-order marks.
std::string_view withoutLeadingPadding(std::string_view text)
{
    for (;;) {
        if (text.starts_with(' '))
            text.remove_prefix(1);
        else if (text.starts_with(kByteOrderMark))
            text.remove_prefix(kByteOrderMark.size());
        else
            return text;
    }
}

// Whether a spreadsheet would take the text for a formula (or a formula's start).
bool startsLikeFormula(std::string_view text)
{
    const std::string_view rest = withoutLeadingPadding(text);
    for (const std::string_view start : kFullwidthFormulaStarts) {
        if (rest.starts_with(start))
            return true;
    }
    if (rest.empty() || std::string_view("=+-@\t\r").find(rest.front()) == std::string_view::npos)
        return false;
    return !isPlainNumber(rest);
}

// "1.2345e+20" as plain digits ("123450000000000000000"); the text is the writer's shortest form of
// a whole number, so the exponent is never smaller than the digits after the point.
std::string expandExponent(const std::string& text)
{
    const std::size_t e = text.find_first_of("eE");
    if (e == std::string::npos)
        return text;
    std::string mantissa = text.substr(0, e);
    const int exponent = std::stoi(text.substr(e + 1));
    const std::size_t point = mantissa.find('.');
    int shift = exponent;
    if (point != std::string::npos) {
        shift -= static_cast<int>(mantissa.size() - point - 1);
        mantissa.erase(point, 1);
    }
    if (shift > 0)
        mantissa.append(static_cast<std::size_t>(shift), '0');
    return mantissa;
}

// The whole part of a number (cut toward zero) in decimal digits, with "-" when below zero.
std::string wholeDigits(const Json& value)
{
    if (!value.is_number_float())
        return numberText(value);
    const double whole = std::trunc(value.get<double>());
    if (!std::isfinite(whole))
        return {};
    if (whole == 0)
        return "0";
    std::string text = Json(whole).dump(); // "12.0", "-3.0", "1.2345e+20"
    if (text.ends_with(".0"))
        text.resize(text.size() - 2);
    return expandExponent(text);
}

// A number as written in JSON, a whole number beyond 64 bits with all its digits.
std::string numberCell(const Json& value)
{
    if (value.is_number_float() && std::isfinite(value.get<double>())
        && std::trunc(value.get<double>()) == value.get<double>() && std::abs(value.get<double>()) >= 1e15)
        return wholeDigits(value);
    return numberText(value);
}

// Whether the text is a whole number too large for 64 bits: how the service reader keeps such a
// number (the text of its digits) so that none of them is lost.
bool isWholeBeyond64Bits(std::string_view text)
{
    const bool negative = text.starts_with('-');
    const std::string_view digits = negative ? text.substr(1) : text;
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    const char* end = text.data() + text.size();
    if (negative) {
        std::int64_t value = 0;
        return std::from_chars(text.data(), end, value).ec == std::errc::result_out_of_range;
    }
    std::uint64_t value = 0;
    return std::from_chars(digits.data(), end, value).ec == std::errc::result_out_of_range;
}

// Paise as rupees with two decimals: 45050 gives "450.50", -5 gives "-0.05".
std::string rupeesCell(const Json& paise)
{
    std::string digits = paise.is_string() ? paise.get<std::string>() : wholeDigits(paise);
    if (digits.empty())
        return digits;
    const bool negative = digits.front() == '-';
    if (negative)
        digits.erase(0, 1);
    if (digits.size() < 3)
        digits.insert(0, 3 - digits.size(), '0');
    digits.insert(digits.size() - 2, 1, '.');
    return negative ? "-" + digits : digits;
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

void appendValue(std::string& out, const Column& column, const Json& value)
{
    const bool bigMoney =
        value.is_string() && isMoneyKey(column.key) && isWholeBeyond64Bits(value.get_ref<const Json::string_t&>());
    if (!value.is_number() && !bigMoney) {
        appendCell(out, plainText(value), true);
        return;
    }
    appendCell(out, isMoneyKey(column.key) ? rupeesCell(value) : numberCell(value), false);
}

void appendRow(std::string& out, const Json& row, const std::vector<Column>& columns)
{
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0)
            out += ',';
        const auto found = row.find(columns[i].key);
        if (found != row.end())
            appendValue(out, columns[i], *found);
    }
    out += kLineEnd;
}

// The header and the lines of the rows, without the byte-order mark.
std::string tableOf(const std::vector<Json>& rows)
{
    std::string out;
    const std::vector<Column> columns = recordColumns(rows);
    if (columns.empty())
        return out;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0)
            out += ',';
        appendCell(out, columns[i].header, true);
    }
    out += kLineEnd;
    for (const Json& row : rows) {
        if (row.is_object())
            appendRow(out, row, columns);
    }
    return out;
}

} // namespace

std::string recordsCsv(const std::vector<Json>& rows) { return std::string(kByteOrderMark) + tableOf(rows); }

std::string reportCsv(const Json& figures, const std::vector<Json>& rows)
{
    std::string out(kByteOrderMark);
    const std::string figureTable = figures.is_object() ? tableOf({figures}) : std::string();
    const std::string rowTable = tableOf(rows);
    out += figureTable;
    if (!figureTable.empty() && !rowTable.empty())
        out += kLineEnd;
    out += rowTable;
    return out;
}

} // namespace kelbrook
