#pragma once

#include "core/json/json_value.h"
#include "detail/json_nesting.h"
#include "detail/json_object_members.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace kelbrook::json_detail {

// ---- Reading JSON text into compact text ------------------------------------------------------
//
// The reader accepts exactly what Json::parse accepts (the grammar of RFC 8259, a UTF-8 byte order
// mark at the start, text ending at the first NUL byte after a complete value) and writes every
// value in the form Json::dump() gives it: no white space, texts re-escaped (only '"', '\\' and the
// control characters, as \b \f \n \r \t or \u00xx), fractions in their shortest form with ".0" on a
// whole value, -0 as 0, and of two members of one object with the same key the first's place with
// the last's value. Whole numbers are written with the digits read, of any size.

inline constexpr std::uint32_t kMaxBuffer = std::numeric_limits<std::uint32_t>::max();

// The bytes that may stand in a text as they are, in a plain run: printable ASCII but '"' and '\\'.
constexpr std::array<bool, 256> plainTextBytes()
{
    std::array<bool, 256> table{};
    for (int c = 0x20; c < 0x80; ++c)
        table[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
    return table;
}
inline constexpr std::array<bool, 256> kPlainTextByte = plainTextBytes();

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

inline int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The length of the well-formed UTF-8 sequence at p (its lead byte at least 0x80), or 0.
inline int utf8SequenceLength(const unsigned char* p, const unsigned char* end)
{
    const unsigned char lead = p[0];
    const auto available = end - p;
    const auto cont = [&](int i, unsigned char low = 0x80, unsigned char high = 0xBF) {
        return i < available && p[i] >= low && p[i] <= high;
    };
    if (lead >= 0xC2 && lead <= 0xDF)
        return cont(1) ? 2 : 0;
    if (lead == 0xE0)
        return cont(1, 0xA0) && cont(2) ? 3 : 0;
    if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF)
        return cont(1) && cont(2) ? 3 : 0;
    if (lead == 0xED)
        return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
    if (lead == 0xF0)
        return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
    if (lead >= 0xF1 && lead <= 0xF3)
        return cont(1) && cont(2) && cont(3) ? 4 : 0;
    if (lead == 0xF4)
        return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
    return 0;
}

inline void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// The letter of the two-character escape that the written form uses for a character, or 0.
inline char shortEscape(char32_t cp)
{
    switch (cp) {
    case '"':
        return '"';
    case '\\':
        return '\\';
    case '\b':
        return 'b';
    case '\f':
        return 'f';
    case '\n':
        return 'n';
    case '\r':
        return 'r';
    case '\t':
        return 't';
    default:
        return 0;
    }
}

// A character of a text in the written form: the escapes of Json::dump() for '"', '\\' and the
// control characters, UTF-8 for everything else.
inline void appendTextCharacter(std::string& out, char32_t cp)
{
    static constexpr char hex[] = "0123456789abcdef";
    if (const char letter = shortEscape(cp)) {
        out.push_back('\\');
        out.push_back(letter);
        return;
    }
    if (cp < 0x20) {
        out.append("\\u00");
        out.push_back(hex[cp >> 4]);
        out.push_back(hex[cp & 0xF]);
        return;
    }
    appendUtf8(out, cp);
}

// Whether a fraction's text too large or too small for a double is too large (it overflows; a
// small one reads as zero). Only called for the text of a valid JSON number.
inline bool overflows(std::string_view number)
{
    std::size_t at = number.front() == '-' ? 1 : 0;
    // The power of ten of the first significant digit, before the exponent.
    long long power = 0;
    bool found = false;
    long long integerDigits = 0;
    for (; at < number.size() && isDigit(number[at]); ++at) {
        if (!found && number[at] != '0') {
            found = true;
            integerDigits = 0;
        }
        if (found)
            ++integerDigits;
    }
    if (found)
        power = integerDigits;
    if (at < number.size() && number[at] == '.') {
        ++at;
        long long zeros = 0;
        for (; at < number.size() && isDigit(number[at]); ++at) {
            if (!found && number[at] == '0')
                ++zeros;
            else if (!found) {
                found = true;
                power = -zeros;
            }
        }
    }
    long long exponent = 0;
    if (at < number.size() && (number[at] == 'e' || number[at] == 'E')) {
        ++at;
        bool negative = false;
        if (number[at] == '+' || number[at] == '-')
            negative = number[at++] == '-';
        for (; at < number.size(); ++at) {
            if (exponent < 1'000'000'000)
                exponent = exponent * 10 + (number[at] - '0');
        }
        if (negative)
            exponent = -exponent;
    }
    return found && power + exponent > 0;
}

class Compactor {
public:
    Compactor(std::string_view text, std::string& out)
        : _begin(reinterpret_cast<const unsigned char*>(text.data())), _p(_begin), _end(_p + text.size()), _out(out)
    {}

    // How far into the text the reader is.
    std::size_t position() const { return static_cast<std::size_t>(_p - _begin); }

    // A byte order mark, then white space.
    bool start()
    {
        if (_p < _end && *_p == 0xEF) {
            if (_end - _p < 3 || _p[1] != 0xBB || _p[2] != 0xBF)
                return false;
            _p += 3;
        }
        skipSpace();
        return true;
    }

    // After the value: white space, then the end of the text or a NUL byte, which ends it for the
    // reader as well. What follows a NUL is not read, but its nesting still counts against the limit.
    bool finish(std::string_view whole)
    {
        skipSpace();
        if (_p == _end)
            return true;
        if (*_p != 0)
            return false;
        return nestingBeyondLimit(whole) == std::string_view::npos;
    }

    unsigned char peek() const { return _p < _end ? *_p : 0; }

    bool consume(unsigned char c)
    {
        skipSpace();
        if (_p == _end || *_p != c)
            return false;
        ++_p;
        skipSpace();
        return true;
    }

    void skipSpace()
    {
        while (_p < _end && (*_p == ' ' || *_p == '\n' || *_p == '\r' || *_p == '\t'))
            ++_p;
    }

    // One value at depth (the number of arrays and objects around it), written out.
    bool value(int depth)
    {
        if (_p == _end)
            return false;
        switch (*_p) {
        case '{':
            return object(depth + 1);
        case '[':
            return array(depth + 1);
        case '"':
            return text();
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        default:
            return number();
        }
    }

    // An object whose '{' is next, at its own depth.
    bool object(int depth) { return object(depth, {}); }

    // An object whose '{' is next, at its own depth, of whose members only those with a key in
    // `kept` are written (all when `kept` is empty); the others are only checked.
    bool object(int depth, std::span<const std::string_view> kept)
    {
        const Opening opening = open(depth, '}');
        if (opening != Opening::open)
            return opening == Opening::closed;
        const std::size_t objectStart = _out.size() - 1;
        ObjectMembers members(_out, objectStart, _keys);
        for (;;) {
            if (peek() != '"')
                return false;
            const std::size_t member = _out.size();
            if (_out.back() != '{')
                _out.push_back(',');
            const std::size_t keyStart = _out.size();
            if (!text())
                return false;
            // Members are found again by where they lie in the output: it must stay within 32 bits.
            if (_out.size() > kMaxBuffer)
                return false;
            const std::size_t keyEnd = _out.size();
            if (!consume(':'))
                return false;
            if (_checking || !isKept(keyStart, keyEnd, kept)) {
                if (!skipValue(depth))
                    return false;
                _out.resize(member);
            } else {
                _out.push_back(':');
                if (!value(depth))
                    return false;
                members.add(keyStart, keyEnd);
            }
            skipSpace();
            if (peek() == ',') {
                ++_p;
                skipSpace();
                continue;
            }
            if (peek() != '}')
                return false;
            ++_p;
            members.close();
            _out.push_back('}');
            return true;
        }
    }

    // An array whose '[' is next, at its own depth.
    bool array(int depth)
    {
        const Opening opening = open(depth, ']');
        if (opening != Opening::open)
            return opening == Opening::closed;
        const std::size_t arrayStart = _out.size();
        for (;;) {
            if (!value(depth))
                return false;
            if (_checking)
                _out.resize(arrayStart);
            skipSpace();
            if (peek() == ',') {
                ++_p;
                skipSpace();
                if (!_checking)
                    _out.push_back(',');
                continue;
            }
            if (peek() != ']')
                return false;
            ++_p;
            _out.push_back(']');
            return true;
        }
    }

    // A value at depth, checked as value() checks it but not kept: what it writes meanwhile is one
    // text or number at a time, whatever its size.
    bool skipValue(int depth)
    {
        const std::size_t mark = _out.size();
        const bool checking = std::exchange(_checking, true);
        const bool read = value(depth);
        _checking = checking;
        _out.resize(mark);
        return read;
    }

    // A text whose '"' is next.
    bool text()
    {
        ++_p;
        _out.push_back('"');
        for (;;) {
            const unsigned char* run = _p;
            while (_p < _end && kPlainTextByte[*_p])
                ++_p;
            _out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(_p - run));
            if (_p == _end)
                return false;
            const unsigned char c = *_p;
            if (c == '"') {
                ++_p;
                _out.push_back('"');
                return true;
            }
            if (c == '\\') {
                if (!escape())
                    return false;
                continue;
            }
            if (c < 0x80)
                return false; // a control character
            const int length = utf8SequenceLength(_p, _end);
            if (length == 0)
                return false;
            _out.append(reinterpret_cast<const char*>(_p), static_cast<std::size_t>(length));
            _p += length;
        }
    }

private:
    enum class Opening { refused, closed, open };

    // Whether the key written at out[keyStart, keyEnd), quotes included, is one of `kept` (every key
    // is when `kept` is empty).
    bool isKept(std::size_t keyStart, std::size_t keyEnd, std::span<const std::string_view> kept) const
    {
        if (kept.empty())
            return true;
        const std::string_view key = std::string_view(_out).substr(keyStart + 1, keyEnd - keyStart - 2);
        return std::find(kept.begin(), kept.end(), key) != kept.end();
    }

    // The '{' or '[' that is next, written, at its own depth: refused beyond the nesting limit,
    // closed when `close` follows at once (written too), else open.
    Opening open(int depth, char close)
    {
        if (depth > maxJsonNesting)
            return Opening::refused;
        _out.push_back(static_cast<char>(*_p));
        ++_p;
        skipSpace();
        if (peek() != static_cast<unsigned char>(close))
            return Opening::open;
        ++_p;
        _out.push_back(close);
        return Opening::closed;
    }

    // An escape whose '\\' is next.
    bool escape()
    {
        if (_end - _p < 2)
            return false;
        const unsigned char kind = _p[1];
        _p += 2;
        switch (kind) {
        case '"':
        case '\\':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
            // Written as read: these are the escapes the compact form uses for these characters.
            _out.push_back('\\');
            _out.push_back(static_cast<char>(kind));
            return true;
        case '/':
            _out.push_back('/');
            return true;
        case 'u':
            return unicodeEscape();
        default:
            return false;
        }
    }

    // Four hex digits, or -1.
    int hexQuad()
    {
        if (_end - _p < 4)
            return -1;
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexValue(static_cast<char>(_p[i]));
            if (digit < 0)
                return -1;
            value = value * 16 + digit;
        }
        _p += 4;
        return value;
    }

    // The digits of a \u escape; a high surrogate must be followed by the escape of a low one.
    bool unicodeEscape()
    {
        const int unit = hexQuad();
        if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF))
            return false;
        char32_t cp = static_cast<char32_t>(unit);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (_end - _p < 2 || _p[0] != '\\' || _p[1] != 'u')
                return false;
            _p += 2;
            const int low = hexQuad();
            if (low < 0xDC00 || low > 0xDFFF)
                return false;
            cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
        }
        appendTextCharacter(_out, cp);
        return true;
    }

    bool literal(std::string_view word)
    {
        if (static_cast<std::size_t>(_end - _p) < word.size()
            || std::string_view(reinterpret_cast<const char*>(_p), word.size()) != word)
            return false;
        _p += word.size();
        _out.append(word);
        return true;
    }

    bool digits()
    {
        if (_p == _end || !isDigit(static_cast<char>(*_p)))
            return false;
        while (_p < _end && isDigit(static_cast<char>(*_p)))
            ++_p;
        return true;
    }

    bool number()
    {
        const unsigned char* start = _p;
        if (*_p == '-')
            ++_p;
        if (_p == _end)
            return false;
        if (*_p == '0')
            ++_p;
        else if (!digits())
            return false;
        bool fraction = false;
        if (_p < _end && *_p == '.') {
            ++_p;
            if (!digits())
                return false;
            fraction = true;
        }
        if (_p < _end && (*_p == 'e' || *_p == 'E')) {
            ++_p;
            if (_p < _end && (*_p == '+' || *_p == '-'))
                ++_p;
            if (!digits())
                return false;
            fraction = true;
        }
        const std::string_view token(reinterpret_cast<const char*>(start), static_cast<std::size_t>(_p - start));
        double value = 0;
        if (!fraction) {
            // Any number of digits is kept, but the reader refuses one beyond the range of a double.
            if (token.size() > 19
                && std::from_chars(token.data(), token.data() + token.size(), value).ec
                       == std::errc::result_out_of_range)
                return false;
            _out.append(token == "-0" ? std::string_view("0") : token);
            return true;
        }
        const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
        if (error == std::errc::result_out_of_range) {
            if (overflows(token))
                return false; // the reader refuses a number it cannot hold
            value = token.front() == '-' ? -0.0 : 0.0;
        } else if (error != std::errc() || end != token.data() + token.size()) {
            return false;
        }
        _out.append(Json(value).dump());
        return true;
    }

    const unsigned char* _begin;
    const unsigned char* _p;
    const unsigned char* _end;
    std::string& _out;
    std::vector<MemberKey> _keys; // of the objects being written, outermost first
    bool _checking = false;       // within skipValue: nothing read is kept
};

} // namespace kelbrook::json_detail
