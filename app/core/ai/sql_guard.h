#pragma once

#include <string>

namespace kelbrook {

// Whether a text (UTF-8) looks like SQL, so that the assistant page refuses it instead of sending
// it. The text is lower-cased in full (Unicode, not only ASCII); then it looks like SQL when it holds
// ";", "--" or "/*" anywhere, or a match of the pattern
//
//     \b(select|insert|update|delete|drop|alter|union)\b.+\b(from|into|set|table|select)\b
//
// read as an ECMAScript regular expression without flags: "\b" is a boundary between an ASCII word
// character (letter, digit, "_") and anything else or either end of the text, and "." is any UTF-16
// code unit but the line terminators LF, CR, U+2028 and U+2029, so both words stand on one line with
// at least one character between them. Bytes that are not valid UTF-8 read as U+FFFD.
//
// No state, no locale: the same text always gives the same answer.
bool looksLikeSql(const std::string& text);

} // namespace kelbrook
