#pragma once

#include "core/json/json_value.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kelbrook {

// The whole number of a JSON number: integers as they are, unsigned integers above the signed range
// clamped, numbers with a fraction cut toward zero and clamped. Nothing for every other kind of value.
std::optional<std::int64_t> wholeNumberOf(const Json& value);

// A JSON number in its decimal form as read (42, -7, 2.5, 12.0; an exponent for very large or very
// small fractional numbers). Empty text for every other kind of value and for NaN or infinity.
std::string numberText(const Json& value);

} // namespace kelbrook
