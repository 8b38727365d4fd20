#include "core/json/json_value.h"

#include <gtest/gtest.h>

#include <string>

using namespace kelbrook;

TEST(JsonValueText, WritesEveryKindWithoutLoss)
{
    EXPECT_EQ(jsonValueText(Json("Asha")), "Asha");
    EXPECT_EQ(jsonValueText(Json("")), "");
    EXPECT_EQ(jsonValueText(Json::parse("42")), "42");
    EXPECT_EQ(jsonValueText(Json::parse("-9223372036854775808")), "-9223372036854775808");
    EXPECT_EQ(jsonValueText(Json::parse("18446744073709551615")), "18446744073709551615");
    EXPECT_EQ(jsonValueText(Json::parse("12.5")), "12.5");
    EXPECT_EQ(jsonValueText(Json::parse("1e300")), "1e+300");
    EXPECT_EQ(jsonValueText(Json::parse("true")), "true");
    EXPECT_EQ(jsonValueText(Json::parse("null")), "null");
    EXPECT_EQ(jsonValueText(Json::parse(R"({"b":1,"a":[2]})")), R"({"b":1,"a":[2]})");
    EXPECT_EQ(jsonValueText(Json::array({std::string("\xFF")})), "[\"\xEF\xBF\xBD\"]"); // bad UTF-8 replaced
}

TEST(ParseServiceJson, RefusesNestingDeeperThanTheLimit)
{
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_FALSE(parseServiceJson(nested(maxJsonNesting)).is_discarded());
    EXPECT_TRUE(parseServiceJson(nested(maxJsonNesting + 1)).is_discarded());
    // Far too deep to copy or write out: refused before it is parsed.
    EXPECT_TRUE(parseServiceJson(nested(200'000)).is_discarded());
    // Brackets inside texts are not nesting.
    const Json value = parseServiceJson("{\"message\":\"" + std::string(2'000, '[') + "\"}");
    ASSERT_TRUE(value.is_object());
    EXPECT_EQ(value["message"].get<std::string>().size(), 2'000u);
}
