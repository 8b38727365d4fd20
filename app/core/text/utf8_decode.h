#pragma once

#include <cstddef>
#include <string_view>

namespace kelbrook {

// One character read from UTF-8 text. An invalid sequence is read as a single byte with valid false.
struct Utf8Char {
    char32_t codePoint = 0; // meaningful only when valid
    std::size_t length = 1; // bytes taken, 1 to 4; never 0
    bool valid = false;
};

// Reads the character that starts at byte pos (pos < text.size()). Strict UTF-8: overlong forms,
// surrogates, code points above U+10FFFF and cut-off sequences are invalid.
Utf8Char decodeUtf8At(std::string_view text, std::size_t pos);

// Whether the whole text is valid UTF-8.
bool isValidUtf8(std::string_view text);

} // namespace kelbrook
