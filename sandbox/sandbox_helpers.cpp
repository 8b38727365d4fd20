/*
 * Shared text, JSON and date helpers that the handlers use to compare values stored in the seed's
 * JSON. Identifiers are compared by their text form, so an id of 7 and an id of "7" are treated as
 * the same. Lookups return pointers into the live JSON, and those pointers stay valid only until
 * the array they point into changes. Text members default to "", number members to 0 and ids to
 * "", so handlers can test a value without first checking its type.
 */
#include "sandbox_helpers.h"

#include <ctime>
#include <regex>

namespace kelbrook::sandbox {

namespace {

// Rentals whose machine is with the customer.
const std::array<const char*, 4> outStatuses = {"ACTIVE", "EXTENSION_REQUESTED", "OVERDUE", "RETURN_REQUESTED"};

} // namespace

// Signed and unsigned whole numbers are written as decimal digits and null gives "". Any other
// value, such as a fraction, a boolean or an object, falls through to its compact JSON text.
std::string idText(const Json& value)
{
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_number_integer())
        return std::to_string(value.get<std::int64_t>());
    if (value.is_number_unsigned())
        return std::to_string(value.get<std::uint64_t>());
    if (value.is_null())
        return {};
    return value.dump();
}

std::string trimmed(const std::string& text)
{
    // These are the characters that isspace counts as blank in the C locale.
    const char* blanks = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(blanks);
    // An empty text, or one that holds only blanks, gives "".
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(blanks);
    // For example, "  ab " has first = 2 and last = 3, so substr(2, 2) gives "ab".
    return text.substr(first, last - first + 1);
}

std::string lowered(std::string text)
{
    // Only A to Z are changed and no locale is consulted, so bytes above 127, such as those in
    // UTF-8 text, pass through unchanged.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool contains(const Json& value, const std::string& needleLower)
{
    // Only the value is lowered, so the caller must lower the needle first. A value that is not a
    // text never matches, and an empty needle matches every text.
    return value.is_string() && lowered(value.get<std::string>()).find(needleLower) != std::string::npos;
}

std::string textOf(const Json& object, const char* key)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    // A member of another type counts as missing.
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::int64_t numberOf(const Json& object, const char* key)
{
    if (!object.is_object())
        return 0;
    const auto it = object.find(key);
    // A member that is a text or a fraction counts as missing, so "12" and 12.5 both give 0.
    return it != object.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

std::string nowText()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // gmtime_r fills the caller's own struct, whereas gmtime returns a shared static that
    // concurrent calls would overwrite.
    gmtime_r(&now, &utc);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return buffer;
}

// The first ten characters, "YYYY-MM-DD", are a prefix of every nowText timestamp from the same
// UTC day.
std::string todayText() { return nowText().substr(0, 10); }

std::optional<std::chrono::sys_days> parseDate(const std::string& text)
{
    // The pattern is compiled once. regex_match must cover the whole text, so trailing characters
    // such as a time part are refused.
    static const std::regex shape(R"(\d{4}-\d{2}-\d{2})");
    if (!std::regex_match(text, shape))
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year{std::stoi(text.substr(0, 4))},
                                           std::chrono::month{static_cast<unsigned>(std::stoi(text.substr(5, 2)))},
                                           std::chrono::day{static_cast<unsigned>(std::stoi(text.substr(8, 2)))}};
    // The shape check alone lets through month 13 or February 30; ok() rejects them.
    if (!date.ok())
        return std::nullopt;
    return std::chrono::sys_days{date};
}

Json* findById(Json& list, const std::string& id)
{
    if (!list.is_array())
        return nullptr;
    // The first match wins, so a later item with a duplicate id is never found.
    for (Json& item : list)
        if (item.is_object() && item.contains("id") && idText(item["id"]) == id)
            return &item;
    return nullptr;
}

bool constantTimeEquals(const std::string& a, const std::string& b)
{
    // When the lengths differ, the result is already unequal. The loop still runs over the longer
    // text, padding the shorter one with zero bytes.
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        difference |= static_cast<unsigned char>(x ^ y);
    }
    return difference == 0;
}

Json related(const Json& object, std::initializer_list<const char*> keys)
{
    Json out = Json::object();
    for (const char* key : keys)
        if (object.contains(key))
            out[key] = object[key];
    return out;
}

bool isOut(const Json& rental) { return isOneOf(textOf(rental, "status"), outStatuses); }

std::string machineIdOf(const Json& rental)
{
    return idText(rental.value("equipment", Json::object()).value("id", Json()));
}

std::optional<Json> parseObject(const std::string& text)
{
    // With exceptions off, bad JSON comes back as a discarded value rather than being thrown.
    Json value = Json::parse(text, nullptr, false);
    if (value.is_discarded() || !value.is_object())
        return std::nullopt;
    return value;
}

std::optional<std::string> requiredText(const Json& body, const char* key)
{
    const auto it = body.find(key);
    if (it == body.end())
        return std::nullopt;
    std::string text = it->is_string() ? trimmed(it->get<std::string>()) : std::string();
    // A whole-number id is accepted as its digits. Booleans, fractions and other types leave the
    // text empty and so give nullopt.
    if (it->is_number_integer())
        text = idText(*it);
    if (text.empty())
        return std::nullopt;
    return text;
}

} // namespace kelbrook::sandbox
