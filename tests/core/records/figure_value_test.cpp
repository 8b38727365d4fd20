/*
 * Checks by example how a figure's JSON value becomes display text, whether it counts as negative
 * and whether it counts as money. Numbers are cut toward zero to a 64-bit whole number and shown
 * in rupees under a key ending in "_paise"; every other kind of value reads as its plain text.
 */
#include "core/records/figure_value.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace kelbrook {
namespace {

struct FigureCase {
    std::string key;
    Json value;
    std::string text;
    bool negative;
};

// Worked: 1999.5 paise is cut to 1999 and shows as ₹19.99; -0.5 is cut to 0, so it shows as "0"
// and is not negative; -huge is pinned to the smallest 64-bit number.
TEST(FigureValue, NumbersAreCutTowardZeroAndPaiseReadAsRupees)
{
    // Far beyond 64 bits, so cutting it pins it to the 64-bit limits.
    const double huge = 1e300;
    const FigureCase cases[] = {
        {"rental_count", 12.9, "12", false},
        {"rental_count", -3.5, "-3", true},
        {"rental_count", -0.5, "0", false},
        {"rental_count", 1234567, "1234567", false},
        {"rental_count", 12.0, "12", false},
        {"rental_count", huge, "9223372036854775807", false},
        {"rental_count", -huge, "-9223372036854775808", true},
        {"rental_count", std::numeric_limits<std::uint64_t>::max(), "9223372036854775807", false},
        {"deposit_paise", 150000, "₹1,500.00", false},
        {"gmv_paise", 1999.5, "₹19.99", false},
        {"profit_paise", -250075, "-₹2,500.75", true},
        {"profit_paise", -0.9, "₹0.00", false},
        {"_paise", 5, "₹0.05", false},
        {"paise", 5, "5", false},
        {"deposit_paise", -huge, "-₹92,23,37,20,36,85,47,758.08", true},
    };
    for (const FigureCase& c : cases) {
        SCOPED_TRACE(c.key + " = " + c.value.dump());
        EXPECT_EQ(figureValue(c.key, c.value), c.text);
        EXPECT_EQ(isNegativeFigure(c.value), c.negative);
        // Money is told by the key alone: "_paise" counts, a bare "paise" does not.
        EXPECT_TRUE(isMoneyFigure(c.key, c.value) == c.key.ends_with("_paise"));
    }
}

TEST(FigureValue, OtherValuesReadInTheirPlainTextualForm)
{
    const FigureCase cases[] = {
        {"status", nullptr, "", false},
        {"deposit_paise", nullptr, "", false},
        {"status", "open", "open", false},
        {"income_paise", "5000", "5000", false},
        {"note", "  spaced  ", "  spaced  ", false},
        {"note", "-12", "-12", false},
        {"ok", true, "true", false},
        {"ok", false, "false", false},
        {"split", Json::parse(R"({"a":1,"b":[true,null]})"), R"({"a":1,"b":[true,null]})", false},
        {"list_paise", Json::parse(R"([1,"x"])"), R"([1,"x"])", false},
        {"empty", Json::object(), "{}", false},
        {"empty", Json::array(), "[]", false},
    };
    for (const FigureCase& c : cases) {
        SCOPED_TRACE(c.key + " = " + c.value.dump());
        EXPECT_EQ(figureValue(c.key, c.value), c.text);
        EXPECT_EQ(isNegativeFigure(c.value), c.negative);
        // No value here is money, not even a text or a list under a "_paise" key.
        EXPECT_FALSE(isMoneyFigure(c.key, c.value));
    }
}

} // namespace
} // namespace kelbrook
