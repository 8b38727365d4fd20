#pragma once

#include "core/json/json_value.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kelbrook {

// One value read where it lies in compact JSON text (as JsonObjectList holds its objects: no white
// space, texts escaped only where Json::dump() escapes), without building it. The text must be one
// whole value in that form; nothing here checks it again.
class JsonTextValue {
public:
    JsonTextValue() = default;
    explicit JsonTextValue(std::string_view text) : _text(text) {}

    std::string_view text() const { return _text; }

    bool isObject() const { return first() == '{'; }
    bool isArray() const { return first() == '['; }
    bool isString() const { return first() == '"'; }
    bool isNull() const { return first() == 'n'; }
    bool isNumber() const { return first() == '-' || (first() >= '0' && first() <= '9'); }
    // A number without a fraction or an exponent, of any size.
    bool isWholeNumber() const { return isNumber() && _text.find_first_of(".eE") == std::string_view::npos; }

    bool boolean() const { return first() == 't'; }
    // The characters of a text value, escapes read.
    std::string string() const;
    // A number as a JSON value: a whole number within 64 bits as one, any other as a double (a
    // whole number beyond 64 bits loses digits: its exact form is text()).
    Json number() const;

    // Calls visit(key, value) for each member of an object in order, while visit returns true.
    template <class Visit>
    void forEachMember(Visit&& visit) const;
    // Calls visit(value) for each element of an array in order, while visit returns true.
    template <class Visit>
    void forEachElement(Visit&& visit) const;

    // Where the value that starts at `at` in compact text ends (one past its last character).
    static std::size_t valueEnd(std::string_view text, std::size_t at);
    // The characters of the text whose opening '"' is at `at`, escapes read; `end` is set past its
    // closing '"'. The result views `text` when it holds no escape, else `scratch`.
    static std::string_view readText(std::string_view text, std::size_t at, std::size_t& end, std::string& scratch);

private:
    char first() const { return _text.empty() ? '\0' : _text.front(); }

    std::string_view _text;
};

// A JSON text in the compact form that JsonTextValue reads, for a look at a few members of its object
// without building its value: of the object's members only those whose key is in `kept` (the others
// are only checked), of two members of one object with the same key the first's place with the
// last's value, whole numbers with every digit. A text that is not an object is given whole.
// Nothing where parseServiceJson refuses the text (not JSON, or nested deeper than maxJsonNesting).
std::optional<std::string> compactJsonMembers(std::string_view text, std::span<const std::string_view> kept);

template <class Visit>
void JsonTextValue::forEachMember(Visit&& visit) const
{
    if (!isObject())
        return;
    std::string scratch;
    std::size_t at = 1;
    while (at < _text.size() && _text[at] == '"') {
        std::size_t keyEnd = 0;
        const std::string_view key = readText(_text, at, keyEnd, scratch);
        const std::size_t valueStart = keyEnd + 1; // past ':'
        const std::size_t valueStop = valueEnd(_text, valueStart);
        if (!visit(key, JsonTextValue(_text.substr(valueStart, valueStop - valueStart))))
            return;
        at = valueStop + 1; // past ',' or '}'
    }
}

template <class Visit>
void JsonTextValue::forEachElement(Visit&& visit) const
{
    if (!isArray())
        return;
    std::size_t at = 1;
    while (at < _text.size() && _text[at] != ']') {
        const std::size_t stop = valueEnd(_text, at);
        if (!visit(JsonTextValue(_text.substr(at, stop - at))))
            return;
        at = stop + 1; // past ',' or ']'
    }
}

} // namespace kelbrook
