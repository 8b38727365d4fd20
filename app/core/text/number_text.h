#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace kelbrook {

// The text helpers sit below the service client, so they name the JSON type itself (the same type
// as Json of core/api/json_codec.h).

// Cuts a number toward zero and clamps it to the signed 64-bit range (12.9 gives 12, -3.5 gives -3,
// 1e300 gives the largest 64-bit value). NaN gives 0.
std::int64_t wholeNumber(double value);

// The whole number of a JSON number: integers as they are, unsigned integers above the signed range
// clamped, numbers with a fraction cut toward zero and clamped. Nothing for every other kind of value.
std::optional<std::int64_t> wholeNumberOf(const nlohmann::ordered_json& value);

// A JSON number in its decimal form as read (42, -7, 2.5, 12.0; an exponent for very large or very
// small fractional numbers). Empty text for every other kind of value and for NaN or infinity.
std::string numberText(const nlohmann::ordered_json& value);

} // namespace kelbrook
