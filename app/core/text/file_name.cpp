#include "core/text/file_name.h"

#include "core/text/utf8_decode.h"
#include "core/text/utf8_text.h"

#include <algorithm>
#include <array>

namespace kelbrook {

namespace {

struct CodeRange {
    char32_t first;
    char32_t last;
};

// Unicode 15's format characters (general category Cf).
constexpr std::array<CodeRange, 21> kFormatRanges{{
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x202A, 0x202E},
    {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
}};

constexpr std::string_view kRefused = "/\\:*?\"<>|";

// The names Windows keeps for devices, whatever follows them after a dot.
constexpr std::array<std::string_view, 6> kDeviceNames{"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};

bool isWhiteSpaceOrDot(char c) { return c == ' ' || c == '.'; }

// The text with refused characters as "-" and control and format characters (and invalid bytes)
// left out.
std::string cleaned(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const Utf8Char ch = decodeUtf8At(text, pos);
        const std::string_view bytes = text.substr(pos, ch.length);
        pos += ch.length;
        if (!ch.valid || isControlOrFormatCharacter(ch.codePoint))
            continue;
        if (bytes.size() == 1 && kRefused.find(bytes.front()) != std::string_view::npos)
            out.push_back('-');
        else
            out.append(bytes);
    }
    return out;
}

// The text without dots (and the white space between them) at its start.
std::string withoutLeadingDots(std::string text)
{
    for (;;) {
        text = trimText(text);
        if (!text.starts_with('.'))
            return text;
        text.erase(0, text.find_first_not_of('.'));
    }
}

// The first kFileStemCharacters characters of valid UTF-8 text, at most kFileStemBytes bytes long.
std::string cut(const std::string& text)
{
    std::size_t pos = 0;
    std::size_t characters = 0;
    while (pos < text.size() && characters < kFileStemCharacters) {
        const std::size_t length = decodeUtf8At(text, pos).length;
        if (pos + length > kFileStemBytes)
            break;
        pos += length;
        ++characters;
    }
    return text.substr(0, pos);
}

std::string upperAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// "COM1", "LPT9", "COM¹": a serial or parallel port's name.
bool isPortName(std::string_view name)
{
    if (name.size() < 4 || (name.substr(0, 3) != "COM" && name.substr(0, 3) != "LPT"))
        return false;
    const std::string_view number = name.substr(3);
    if (number.size() == 1)
        return number.front() >= '0' && number.front() <= '9';
    return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3"; // ¹ ² ³
}

// Whether Windows takes the name for a device: the part before the first dot, spaces after it
// ignored, is a device's name in any case.
bool isDeviceName(std::string_view name)
{
    std::string_view first = name.substr(0, name.find('.'));
    while (!first.empty() && first.back() == ' ')
        first.remove_suffix(1);
    const std::string upper = upperAscii(first);
    return isPortName(upper) || std::find(kDeviceNames.begin(), kDeviceNames.end(), upper) != kDeviceNames.end();
}

} // namespace

bool isControlOrFormatCharacter(char32_t c)
{
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return true;
    return std::any_of(kFormatRanges.begin(), kFormatRanges.end(),
                       [c](const CodeRange& range) { return c >= range.first && c <= range.last; });
}

std::string fileNameFromText(std::string_view text, std::string_view tail, std::string_view fallback)
{
    std::string stem = trimText(cut(withoutLeadingDots(cleaned(text))));
    if (tail.empty()) {
        while (!stem.empty() && isWhiteSpaceOrDot(stem.back()))
            stem.pop_back();
    }
    if (stem.empty())
        stem = std::string(fallback);
    if (isDeviceName(stem + std::string(tail)))
        stem = trimText(cut("_" + stem));
    return stem + std::string(tail);
}

} // namespace kelbrook
