#include "core/text/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace kelbrook {
namespace {

using Json = nlohmann::ordered_json;

constexpr auto kMost = std::numeric_limits<std::int64_t>::max();
constexpr auto kLeast = std::numeric_limits<std::int64_t>::min();

TEST(WholeNumber, CutsTowardZeroAndClampsWithoutOverflow)
{
    struct Case {
        double in;
        std::int64_t out;
    };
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

TEST(WholeNumber, OfJsonTakesEveryNumberKindAndNothingElse)
{
    EXPECT_EQ(wholeNumberOf(Json::parse("42")), 42);
    EXPECT_EQ(wholeNumberOf(Json::parse("-42")), -42);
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
    EXPECT_EQ(numberText(Json(std::numeric_limits<double>::quiet_NaN())), "");
    EXPECT_EQ(numberText(Json(std::numeric_limits<double>::infinity())), "");
}

} // namespace
} // namespace kelbrook
