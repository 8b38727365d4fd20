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

// Percent-encodes a UTF-8 text as one URL path segment: every byte but the unreserved characters
// (A-Z a-z 0-9 - _ . ~) becomes "%" and two upper-case hex digits, so "/", "?", "#", "%", spaces and
// control bytes cannot end or leave the segment; "42", "r-17", "daily" and "gst-summary" stay as they
// are. Dots are unreserved and stay: a text of dots alone ("." or "..") would still name a folder
// step, and URL parsers decode "%2E" back to ".", so a caller must refuse those texts (and the empty
// one) rather than put them in a path.
std::string encodePathSegment(std::string_view utf8);

} // namespace kelbrook
