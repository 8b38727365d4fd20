/*
 * Reads values straight out of JSON text without building a JSON value, scanning characters and
 * checking nothing, so the text must already be well-formed. valueEnd finds where a value ends,
 * and readText gives a string's characters, copying them into scratch only when escapes must be
 * undone. string() and number() turn one value's text into a std::string or a Json number.
 * compactJsonMembers runs the Compactor over a whole text.
 */
#include "core/json/json_text_value.h"

#include "detail/json_compactor.h"

#include <charconv>
#include <cstdint>

namespace kelbrook {

namespace {

// Where the text whose opening '"' is at `at` ends (one past its closing '"').
std::size_t textEnd(std::string_view text, std::size_t at)
{
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] == '\\')
            ++i; // the escaped character cannot end the text
        else if (text[i] == '"')
            return i + 1;
    }
    // A text with no closing quote runs to the end of the view.
    return text.size();
}

// Lowercases a letter by setting bit 0x20, so either case works: 'B' (0x42) becomes 'b', giving
// 11.
int hexDigit(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

} // namespace

std::size_t JsonTextValue::valueEnd(std::string_view text, std::size_t at)
{
    if (at >= text.size())
        return text.size();
    const char c = text[at];
    if (c == '"')
        return textEnd(text, at);
    if (c == '{' || c == '[') {
        // Braces and brackets are counted together, and strings are jumped over whole so that
        // brackets inside them don't count: {"a":[1]} counts 1, 2, 1, 0 and ends just past its
        // '}'.
        int depth = 0;
        std::size_t i = at;
        while (i < text.size()) {
            const char d = text[i];
            if (d == '"') {
                i = textEnd(text, i);
                continue;
            }
            if (d == '{' || d == '[')
                ++depth;
            else if ((d == '}' || d == ']') && --depth == 0)
                return i + 1;
            ++i;
        }
        return text.size();
    }
    // A number, true, false or null runs up to the next ',', '}' or ']', so the text must hold no
    // space after it: at "12}" the end is 2.
    std::size_t i = at;
    while (i < text.size() && text[i] != ',' && text[i] != '}' && text[i] != ']')
        ++i;
    return i;
}

std::string_view JsonTextValue::readText(std::string_view text, std::size_t at, std::size_t& end, std::string& scratch)
{
    std::size_t i = at + 1;
    while (i < text.size() && text[i] != '"' && text[i] != '\\')
        ++i;
    if (i < text.size() && text[i] == '"') { // no escape: the characters are the text's own
        end = i + 1;
        return text.substr(at + 1, i - at - 1);
    }
    // The inner view drops both quotes: end is one past the closing quote, hence the 2.
    end = textEnd(text, at);
    const std::string_view inner = text.substr(at + 1, end - at - 2);
    scratch.clear();
    for (std::size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] != '\\') {
            scratch.push_back(inner[i]);
            continue;
        }
        const char kind = inner[++i];
        switch (kind) {
        case 'b':
            scratch.push_back('\b');
            break;
        case 'f':
            scratch.push_back('\f');
            break;
        case 'n':
            scratch.push_back('\n');
            break;
        case 'r':
            scratch.push_back('\r');
            break;
        case 't':
            scratch.push_back('\t');
            break;
        case 'u': // only control characters are written this way: \u00xx
            scratch.push_back(static_cast<char>(hexDigit(inner[i + 3]) * 16 + hexDigit(inner[i + 4])));
            i += 4;
            break;
        default: // '"', '\\'
            scratch.push_back(kind);
            break;
        }
    }
    return scratch;
}

std::string JsonTextValue::string() const
{
    if (!isString())
        return {};
    std::size_t end = 0;
    std::string scratch;
    const std::string_view text = readText(_text, 0, end, scratch);
    // The view points into scratch only when escapes were undone, so scratch is moved out rather
    // than copied.
    return text.data() == scratch.data() ? std::move(scratch) : std::string(text);
}

Json JsonTextValue::number() const
{
    if (!isNumber())
        return Json();
    const char* begin = _text.data();
    const char* end = begin + _text.size();
    // A number that overflows 64 bits fails from_chars and falls through to a double: 2^64 reads
    // as about 1.8e19.
    if (isWholeNumber()) {
        if (_text.front() == '-') {
            std::int64_t value = 0;
            if (std::from_chars(begin, end, value).ec == std::errc())
                return Json(value);
        } else {
            std::uint64_t value = 0;
            if (std::from_chars(begin, end, value).ec == std::errc())
                return Json(value);
        }
    }
    double value = 0;
    std::from_chars(begin, end, value); // a whole number beyond 64 bits reads as the nearest double
    return Json(value);
}

std::optional<std::string> compactJsonMembers(std::string_view text, std::span<const std::string_view> kept)
{
    std::string compact;
    json_detail::Compactor reader(text, compact);
    if (!reader.start())
        return std::nullopt;
    // kept is given only for an object at the top, read at depth 1; any other value is read whole
    // at depth 0.
    const bool read = reader.peek() == '{' ? reader.object(1, kept) : reader.value(0);
    if (!read || !reader.finish(text))
        return std::nullopt;
    return compact;
}

} // namespace kelbrook
