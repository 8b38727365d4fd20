/*
 * Decodes strict UTF-8 one character at a time. decodeUtf8At sorts the lead byte into a length,
 * folds in each continuation byte, then checks the range. isValidUtf8 walks the whole text with it
 * and stops at the first invalid character.
 */
#include "core/text/utf8_decode.h"

namespace kelbrook {

Utf8Char decodeUtf8At(std::string_view text, std::size_t pos)
{
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byteAt(pos);
    if (lead < 0x80)
        return {lead, 1, true};

    std::size_t length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    // C0 and C1 are not accepted as leads because every two-byte form they start is overlong. The
    // minimum below catches overlong three- and four-byte forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        minimum = 0x10000;
    } else {
        return {}; // continuation byte, C0/C1 or F5..FF
    }
    // Checked before any continuation byte is read, so a sequence cut off at the end of the text
    // is never read past it.
    if (text.size() - pos < length)
        return {};
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char b = byteAt(pos + i);
        if ((b & 0xC0) != 0x80)
            return {};
        cp = (cp << 6) | (b & 0x3F);
    }
    // For example, F4 90 80 80 folds to 0x110000 and is refused here, as is ED A0 80, which folds
    // to the surrogate 0xD800.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return {};
    return {cp, length, true};
}

bool isValidUtf8(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        const Utf8Char ch = decodeUtf8At(text, pos);
        if (!ch.valid)
            return false;
        pos += ch.length;
    }
    return true;
}

} // namespace kelbrook
