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

TEST(ParseServiceJson, RepeatedKeysKeepTheFirstPlaceAndTheLastValueAmongAnyNumberOfMembers)
{
    // "k0" and a late key come again, at the end and inside an object of as many members.
    const auto object = [](int count, const std::string& inner) {
        std::string text = "{";
        for (int i = 0; i < count; ++i)
            text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
        return text + "\"inner\":" + inner + ",\"k0\":\"again\",\"k" + std::to_string(count - 1)
               + "\":\"late\",\"k0\":-1}";
    };
    for (const int count : {3, 40, 5000}) {
        SCOPED_TRACE(count);
        const std::string text = object(count, object(count, "null"));
        const Json value = parseServiceJson(text);
        EXPECT_EQ(value, Json::parse(text)); // the library's own reader, member by member
        EXPECT_EQ(value.size(), static_cast<std::size_t>(count) + 1);
        EXPECT_EQ(value.begin().key(), "k0");
        EXPECT_EQ(value["k0"], -1);
    }
}

TEST(ParseStoredJson, ReadsAsTheLibraryReadsAndRefusesWithItsExceptions)
{
    // Repeated keys among few and many members, and the kinds of numbers, against the library's own
    // reader.
    std::string wide = "{";
    for (int i = 0; i < 5000; ++i)
        wide += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    wide += R"("k0":"again","k4999":[1,{"a":2,"a":3}]})";
    for (const std::string& text : {std::string(R"({"b":1,"a":2,"b":3})"), wide,
                                    std::string(R"([123456789012345678901234567890,-1e-400,18446744073709551615])"),
                                    std::string("\xEF\xBB\xBF [ 1 ]\n"), std::string(R"("ok")")}) {
        SCOPED_TRACE(text.substr(0, 40));
        const Json value = parseStoredJson(text);
        const Json expected = Json::parse(text);
        EXPECT_EQ(value, expected);
        EXPECT_EQ(value.dump(), expected.dump()); // the same order of members, the same kinds
    }
    EXPECT_EQ(parseStoredJson(std::string("[1]\0[", 5)), Json::array({1})); // a NUL ends the text

    EXPECT_THROW(parseStoredJson(""), Json::parse_error);
    EXPECT_THROW(parseStoredJson(R"({"a":)"), Json::parse_error);
    EXPECT_THROW(parseStoredJson("[1] 2"), Json::parse_error);
    EXPECT_THROW(parseStoredJson("1e400"), Json::out_of_range);
    EXPECT_THROW(parseStoredJson(std::string(maxJsonNesting + 1, '[') + std::string(maxJsonNesting + 1, ']')),
                 Json::parse_error);
}
