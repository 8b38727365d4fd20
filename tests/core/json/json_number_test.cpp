/*
 * Checks two readers of parsed JSON numbers. wholeNumberOf turns any number kind into a signed
 * 64-bit whole number: it cuts fractions toward zero, clamps values beyond the range to the int64
 * limits, and gives nullopt for every non-number. numberText gives a number's text as it was read,
 * and an empty string for anything that is not a number.
 */
#include "core/json/json_number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <utility>

namespace kelbrook {
namespace {

// These are the clamp limits: an unsigned value above the signed range, or a double too large for
// it, is expected to come back as kMost.
constexpr auto kMost = std::numeric_limits<std::int64_t>::max();
constexpr auto kLeast = std::numeric_limits<std::int64_t>::min();

TEST(WholeNumber, OfJsonTakesEveryNumberKindAndNothingElse)
{
    EXPECT_EQ(wholeNumberOf(Json::parse("42")), 42);
    EXPECT_EQ(wholeNumberOf(Json::parse("-42")), -42);
    // The fraction is cut toward zero, so -12.9 gives -12 and not -13.
    EXPECT_EQ(wholeNumberOf(Json::parse("-12.9")), -12);
    EXPECT_EQ(wholeNumberOf(Json::parse("18446744073709551615")), kMost); // unsigned above the range
    EXPECT_EQ(wholeNumberOf(Json::parse("-9223372036854775808")), kLeast);
    EXPECT_EQ(wholeNumberOf(Json::parse("123456789012345678901234567890")), kMost); // read as a double
    for (const char* other : {"null", "true", "\"12\"", "[1]", "{\"a\":1}"}) {
        EXPECT_EQ(wholeNumberOf(Json::parse(other)), std::nullopt) << other;
    }
}

TEST(NumberText, KeepsTheNumberAsRead)
{
    const std::pair<const char*, const char*> cases[] = {
        {"42", "42"},
        {"-7", "-7"},
        {"2.5", "2.5"},
        {"12.0", "12.0"},
        {"-0.5", "-0.5"},
        {"18446744073709551615", "18446744073709551615"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"\"12\"", ""},
        {"null", ""},
        {"true", ""},
        {"[]", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(numberText(Json::parse(in)), out) << in;
    // NaN and infinity are built directly because JSON text has no form for them, and numberText
    // gives an empty string for both.
    EXPECT_EQ(numberText(Json(std::numeric_limits<double>::quiet_NaN())), "");
    EXPECT_EQ(numberText(Json(std::numeric_limits<double>::infinity())), "");
}

} // namespace
} // namespace kelbrook
