#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace kelbrook {

// The one JSON type of the program: object members keep the order in which they were read.
using Json = nlohmann::ordered_json;

// The service's JSON text as a value; a discarded value (is_discarded()) when the text is not JSON or
// nests arrays and objects deeper than maxJsonNesting, which the rest of the program (copies, text
// output) could not handle without running out of stack.
inline constexpr int maxJsonNesting = 512;
Json parseServiceJson(std::string_view text);

// JSON text that this program stored itself (cached lists, draft payloads), read back under the same
// nesting limit: a file changed behind the program's back must not be able to exhaust the stack.
// Json::parse_error when the text is not JSON or nests deeper than maxJsonNesting.
Json parseStoredJson(std::string_view text);

// A JSON value as text: a text unchanged, anything else (numbers, booleans, null, arrays, objects) in
// its compact JSON form, integers of any size written plainly.
std::string jsonValueText(const Json& value);

} // namespace kelbrook
