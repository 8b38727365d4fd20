#include "core/text/number_text.h"

#include <cmath>
#include <limits>

namespace kelbrook {

std::int64_t wholeNumber(double value)
{
    constexpr double twoTo63 = 9223372036854775808.0; // exactly 2^63
    if (std::isnan(value))
        return 0;
    // Compare before converting: a double outside the range converts with undefined behaviour.
    if (value >= twoTo63)
        return std::numeric_limits<std::int64_t>::max();
    if (value < -twoTo63)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value); // the conversion cuts toward zero
}

} // namespace kelbrook
