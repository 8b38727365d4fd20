/*
 * Checks that wholeNumber drops the fraction toward zero, saturates at the int64 limits for values
 * and infinities beyond them, and gives 0 for NaN.
 */
#include "core/text/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace kelbrook {
namespace {

constexpr auto kMost = std::numeric_limits<std::int64_t>::max();
constexpr auto kLeast = std::numeric_limits<std::int64_t>::min();

TEST(WholeNumber, CutsTowardZeroAndClampsWithoutOverflow)
{
    struct Case {
        double in;
        std::int64_t out;
    };
    // 2^63 is exactly representable as a double yet one past kMost, so it must clamp; the largest
    // double below it, 2^63 - 1024, converts exactly.
    const Case cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {12.9, 12},
        {-3.5, -3},
        {-0.99, 0},
        {1e300, kMost},
        {-1e300, kLeast},
        {9223372036854775808.0, kMost}, // 2^63
        {-9223372036854775808.0, kLeast},
        {-9223372036854777856.0, kLeast},             // just below -2^63
        {9223372036854774784.0, 9223372036854774784}, // the largest double below 2^63
        {std::numeric_limits<double>::infinity(), kMost},
        {-std::numeric_limits<double>::infinity(), kLeast},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wholeNumber(c.in), c.out) << c.in;
}

} // namespace
} // namespace kelbrook
