#pragma once

#include <string>
#include <string_view>

namespace kelbrook {

// Removes every Unicode White_Space character and U+FEFF from both ends of a UTF-8 text. Bytes that
// are not valid UTF-8 are never white space: they stay as they are.
std::string trimText(std::string_view utf8);

// Percent-encodes a UTF-8 text as a URL query component (unreserved characters kept).
std::string encodeQueryComponent(std::string_view utf8);

// The same encoding in the form style: a space becomes "+", every other byte as above.
std::string encodeFormComponent(std::string_view utf8);

// Percent-encodes a text as one URL path segment: the unreserved characters (ASCII letters and
// digits, "-", ".", "_", "~") stay, every other byte becomes "%" and two upper-case hex digits. A
// value put into a path this way cannot reach another path ("/"), start a query or fragment ("?",
// "#") or make the address malformed ("%", spaces, control bytes).
std::string encodePathSegment(std::string_view utf8);

} // namespace kelbrook
