/*
 * Turns a JSON value's number into a signed whole number or into decimal text, choosing by the
 * kind the value holds; any other kind of value gives nothing or empty text.
 */
#include "core/json/json_number.h"

#include "core/text/number_text.h"

#include <cmath>
#include <limits>

namespace kelbrook {

std::optional<std::int64_t> wholeNumberOf(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::number_integer:
        return value.get<std::int64_t>();
    case Json::value_t::number_unsigned: {
        const auto u = value.get<std::uint64_t>();
        // An unsigned value above this is clamped: 2^63 becomes 2^63 − 1, while 2^63 − 1 itself
        // passes through unchanged.
        constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        return u > most ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(u);
    }
    case Json::value_t::number_float:
        return wholeNumber(value.get<double>());
    default:
        return std::nullopt;
    }
}

std::string numberText(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::number_integer:
        return std::to_string(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        return std::to_string(value.get<std::uint64_t>());
    case Json::value_t::number_float:
        // The writer gives the shortest text that reads back to the same number, keeping ".0" on a
        // whole value so that 12.0 stays 12.0.
        return std::isfinite(value.get<double>()) ? value.dump() : std::string();
    default:
        return {};
    }
}

} // namespace kelbrook
