/*
 * Checks that formatInr writes a count of paise as rupees. It puts the rupee sign first and two
 * paise digits after the point. The last three rupee digits form one group, and every two digits
 * before them form another. Negative amounts take a minus sign ahead of the rupee sign, at both
 * int64 limits as well.
 */
#include "core/money/inr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace kelbrook {
namespace {

struct AmountCase {
    std::int64_t paise;
    std::string text;
};

TEST(FormatInr, WritesRupeesInIndianGroupingWithTwoPaiseDigits)
{
    constexpr auto most = std::numeric_limits<std::int64_t>::max();
    constexpr auto least = std::numeric_limits<std::int64_t>::min();
    // 12345678 paise is 123456 rupees and 78 paise, grouped as 1,23,456. At the lowest value the
    // magnitude is one more than the greatest, so its text ends in .08 where -most ends in .07.
    const AmountCase cases[] = {
        {0, "₹0.00"},
        {5, "₹0.05"},
        {10, "₹0.10"},
        {99, "₹0.99"},
        {100, "₹1.00"},
        {150, "₹1.50"},
        {99999, "₹999.99"},
        {100000, "₹1,000.00"},
        {999999, "₹9,999.99"},
        {1000000, "₹10,000.00"},
        {1234567, "₹12,345.67"},
        {9999999, "₹99,999.99"},
        {10000000, "₹1,00,000.00"},
        {12345678, "₹1,23,456.78"},
        {1234567890, "₹1,23,45,678.90"},
        {100000000000, "₹1,00,00,00,000.00"},
        {1000000000000, "₹10,00,00,00,000.00"},
        {most, "₹92,23,37,20,36,85,47,758.07"},
        {-1, "-₹0.01"},
        {-5, "-₹0.05"},
        {-150, "-₹1.50"},
        {-100000, "-₹1,000.00"},
        {-12345678, "-₹1,23,456.78"},
        {-most, "-₹92,23,37,20,36,85,47,758.07"},
        {least, "-₹92,23,37,20,36,85,47,758.08"}, // its magnitude does not fit a signed 64-bit value
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatInr(c.paise), c.text) << c.paise;
}

} // namespace
} // namespace kelbrook
