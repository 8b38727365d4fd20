/*
 * Decides whether a record matches a list's filter text. recordSearchText joins a record's
 * searchable fields into newline-separated text. RecordNeedle prepares the typed text once
 * (trimmed, lower-cased when ASCII, plus a phone form), so isHeldBy can test many records against
 * it. recordMatchesText builds both for a single record.
 */
#include "core/records/record_filter.h"

#include "core/records/rental_parties.h"
#include "core/text/qt_text.h"
#include "core/text/utf8_text.h"

#include <QString>

#include <algorithm>

namespace kelbrook {

namespace {

void appendLine(std::string& out, std::string_view line)
{
    // Empty fields add no line, so no blank lines sit between the others.
    if (line.empty())
        return;
    if (!out.empty())
        out.push_back('\n');
    out.append(line);
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether haystack holds the needle (already in lower case), ASCII letters compared ignoring case.
bool holdsAscii(std::string_view haystack, std::string_view lowerNeedle)
{
    // Only the haystack byte is lowered, since the needle already is: "abc" finds "ABC".
    const auto found = std::search(haystack.begin(), haystack.end(), lowerNeedle.begin(), lowerNeedle.end(),
                                   [](char a, char b) { return asciiLower(a) == b; });
    return found != haystack.end();
}

// A needle made only of digits, spaces, hyphens and at most one leading plus: what a clerk types for
// a mobile number. Gives it without the spaces and hyphens, or empty text.
std::string phoneForm(std::string_view needle)
{
    std::string digits;
    // Only a space or hyphen makes a phone form; plain digits are already found by the ordinary
    // search.
    bool separated = false;
    for (std::size_t i = 0; i < needle.size(); ++i) {
        const char c = needle[i];
        if (c >= '0' && c <= '9')
            digits.push_back(c);
        else if (c == '+' && digits.empty() && i == 0)
            digits.push_back(c);
        else if (c == ' ' || c == '-')
            separated = true;
        else
            return {};
    }
    // "+91 98143-95582" gives "+919814395582", while "9814395582" gives empty text.
    return separated ? digits : std::string();
}

} // namespace

std::string recordSearchText(const ShopRecord& record)
{
    const RentalFields found = rentalFieldsInText(record.raw());
    std::string out;
    for (const std::string_view line :
         {std::string_view(found.number), record.title(), record.subtitle(), std::string_view(found.fullName),
          std::string_view(found.name), std::string_view(found.flatName), std::string_view(found.nestedMobile),
          std::string_view(found.flatMobile), std::string_view(found.topMobile), std::string_view(found.machineName),
          std::string_view(found.flatMachine), std::string_view(found.machineCode), std::string_view(found.machineQr)})
        appendLine(out, line);
    return out;
}

RecordNeedle::RecordNeedle(std::string_view typed) : _utf8(trimText(typed))
{
    // A non-ASCII needle keeps no lower form and is compared through QString instead.
    _ascii = isAscii(_utf8);
    if (_ascii) {
        _lower = _utf8;
        std::transform(_lower.begin(), _lower.end(), _lower.begin(), asciiLower);
    }
    _phone = phoneForm(_utf8);
}

bool RecordNeedle::isHeldBy(std::string_view searchText) const
{
    if (_utf8.empty())
        return true;
    // The phone form is tried first; when it is not found, the needle is still searched as typed.
    if (!_phone.empty() && holdsAscii(searchText, _phone))
        return true;
    if (_ascii)
        return holdsAscii(searchText, _lower);
    // Both sides go through QString so that non-ASCII letters compare without case.
    const QString haystack = toQString(searchText);
    return haystack.contains(QString::fromStdString(_utf8), Qt::CaseInsensitive);
}

bool recordMatchesText(const ShopRecord& record, std::string_view text)
{
    const RecordNeedle needle(text);
    // The empty check skips building the search text when nothing was typed.
    return needle.isEmpty() || needle.isHeldBy(recordSearchText(record));
}

} // namespace kelbrook
