#pragma once

#include <string>
#include <string_view>

namespace kelbrook {

// Removes every Unicode White_Space character and U+FEFF from both ends of a UTF-8 text. Bytes that
// are not valid UTF-8 are never white space: they stay as they are.
std::string trimText(std::string_view utf8);

// Percent-encodes a UTF-8 text as a URL query component (unreserved characters kept).
std::string encodeQueryComponent(std::string_view utf8);

} // namespace kelbrook
