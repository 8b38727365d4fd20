#pragma once

#include <cstddef>
#include <string_view>

namespace kelbrook::json_detail {

// Where an array or object first opens deeper than maxJsonNesting in JSON text, or npos when none
// does; brackets inside texts do not count. Only the nesting is looked at: whether the text is JSON
// at all is the reader's business.
std::size_t nestingBeyondLimit(std::string_view text);

} // namespace kelbrook::json_detail
