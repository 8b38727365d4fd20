#pragma once

#include "core/json/json_value.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

// Small text, JSON and date helpers that the sandbox's handlers share.
namespace kelbrook::sandbox {

// The conditions a machine may come back in.
inline constexpr std::array<const char*, 5> returnConditions = {"NEW", "GOOD", "FAIR", "WORN", "DAMAGED"};

template <std::size_t N>
bool isOneOf(const std::string& text, const std::array<const char*, N>& list)
{
    return std::any_of(list.begin(), list.end(), [&](const char* item) { return text == item; });
}

// The text form of an identifier as the service writes it: a text unchanged, a whole number in digits.
std::string idText(const Json& value);

std::string trimmed(const std::string& text);
// ASCII letters in lower case; other bytes unchanged.
std::string lowered(std::string text);
// Whether the value is a text that holds needleLower, ignoring the case of the text.
bool contains(const Json& value, const std::string& needleLower);

// The member `key` of an object when it is a text (a whole number), else "" (0).
std::string textOf(const Json& object, const char* key);
std::int64_t numberOf(const Json& object, const char* key);

// The current time in UTC as "YYYY-MM-DDTHH:MM:SSZ", and its date.
std::string nowText();
std::string todayText();
// A calendar date written as year-month-day; nullopt for any other text.
std::optional<std::chrono::sys_days> parseDate(const std::string& text);

// The object in an array whose "id" has the text form `id`; nullptr when there is none.
Json* findById(Json& list, const std::string& id);

// Compares two texts in a time that depends only on their lengths, not on where they differ.
bool constantTimeEquals(const std::string& a, const std::string& b);

// A copy of the members of an object named in `keys`, those it has.
Json related(const Json& object, std::initializer_list<const char*> keys);

// Whether the rental's machine is with the customer.
bool isOut(const Json& rental);
// The text form of the id of the rental's machine; "" when it names none.
std::string machineIdOf(const Json& rental);

// A JSON text that holds an object; nullopt for any other text.
std::optional<Json> parseObject(const std::string& text);

// The required text member of a draft or request body; nullopt when missing, not a text or blank.
std::optional<std::string> requiredText(const Json& body, const char* key);

} // namespace kelbrook::sandbox
