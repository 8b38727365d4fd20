#include "core/text/utf8_text.h"

#include "core/text/utf8_decode.h"

#include <cstddef>

namespace kelbrook {

namespace {

// Unicode White_Space, plus U+FEFF (the byte order mark that editors and spreadsheets leave in front
// of pasted text).
bool isTrimmedSpace(char32_t c)
{
    switch (c) {
    case 0x0009:
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0020:
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

} // namespace

std::string trimText(std::string_view utf8)
{
    // One forward pass: the kept part runs from the first character that is not white space to the
    // end of the last one. An invalid byte counts as a character that is not white space.
    std::size_t begin = utf8.size();
    std::size_t end = 0;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const Utf8Char ch = decodeUtf8At(utf8, pos);
        if (!ch.valid || !isTrimmedSpace(ch.codePoint)) {
            if (begin == utf8.size())
                begin = pos;
            end = pos + ch.length;
        }
        pos += ch.length;
    }
    if (begin >= end)
        return {};
    return std::string(utf8.substr(begin, end - begin));
}

std::string encodeQueryComponent(std::string_view utf8)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(utf8.size());
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-'
                                || b == '_' || b == '.' || b == '~';
        if (unreserved) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(hex[b >> 4]);
            out.push_back(hex[b & 0x0F]);
        }
    }
    return out;
}

std::string encodePathSegment(std::string_view utf8)
{
    // The same bytes are kept in a path segment as in a query component.
    return encodeQueryComponent(utf8);
}

} // namespace kelbrook
