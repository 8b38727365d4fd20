/*
 * Tests the helpers that read a shop service's JSON answers. readApiMessage picks the text to show
 * from an error body and falls back to a fixed text when nothing in the body is usable.
 * readDataObject and readDataList take the "data" member out of a parsed envelope and throw
 * ApiException with status 500 for any other shape. readDataObjectText and readDataObjectTextIfAny
 * work on raw text, and they are checked against parseServiceJson followed by readDataObject, so
 * the text path and the value path must agree on every body.
 */
#include "core/api/service_envelope.h"

#include "core/api/api_exception.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace kelbrook;

namespace {

// readApiMessage returns this text whenever the body gives no usable message, and also for a body
// that is not valid JSON.
const std::string unreachable = "The shop could not be reached.";

// One table row: a name printed on failure, the raw body, and the text expected back.
struct MessageCase {
    const char* name;
    std::string body;
    std::string expected;
};

} // namespace

TEST(ReadApiMessage, PicksTheMessageOfAnErrorBody)
{
    // The rows fix this priority: first the first usable entry of an object-valued "errors", in
    // member order; then a non-empty string "message"; then the fallback. An empty array or empty
    // string is skipped, and so is a bare number or null entry. A non-string first array element
    // is printed as compact JSON. With duplicate keys the last value wins, but a repeated error
    // key keeps its first position. A malformed, overflowing or over-deep member anywhere makes
    // the whole body fall back.
    const MessageCase cases[] = {
        {"empty", "", unreachable},
        {"ascii blanks", " \t\r\n ", unreachable},
        {"unicode blanks only", "\xC2\xA0\xE2\x80\x83\xEF\xBB\xBF", unreachable},
        {"not json", "Bad Gateway", unreachable},
        {"truncated json", R"({"message": "Nope")", unreachable},
        {"json array", R"(["Mobile is taken."])", unreachable},
        {"bare json text", R"("Mobile is taken.")", unreachable},
        {"json number", "42", unreachable},
        {"empty object", "{}", unreachable},
        {"message only", R"({"message":"Rental not found."})", "Rental not found."},
        {"empty message", R"({"message":""})", unreachable},
        {"message not a text", R"({"message":{"text":"x"}})", unreachable},
        {"first error wins",
         R"({"errors":{"mobile":["Mobile is taken.","second"],"name":["Name is required."]},"message":"Invalid."})",
         "Mobile is taken."},
        {"errors before message", R"({"message":"Invalid.","errors":{"mobile":["Mobile is taken."]}})",
         "Mobile is taken."},
        {"empty array then text", R"({"errors":{"a":[],"b":"Deposit is required."},"message":"Invalid."})",
         "Deposit is required."},
        {"empty text then array", R"({"errors":{"a":"","b":["Second."]}})", "Second."},
        {"number in array", R"({"errors":{"code":[409]}})", "409"},
        {"object in array", R"({"errors":{"code":[{"k":1}]}})", R"({"k":1})"},
        {"only unusable errors fall to message", R"({"errors":{"a":[],"b":"","c":7,"d":null},"message":"Invalid."})",
         "Invalid."},
        {"errors as array ignored", R"({"errors":["Mobile is taken."],"message":"Invalid."})", "Invalid."},
        {"errors as text ignored", R"({"errors":"Mobile is taken.","message":"Invalid."})", "Invalid."},
        {"nothing usable", R"({"errors":{"a":[]},"message":null})", unreachable},
        {"unicode message kept", R"({"message":"\u0930\u0915\u092e \u0917\u0932\u0924 \u0939\u0948"})",
         "\xE0\xA4\xB0\xE0\xA4\x95\xE0\xA4\xAE \xE0\xA4\x97\xE0\xA4\xB2\xE0\xA4\xA4 \xE0\xA4\xB9\xE0\xA5\x88"},
        {"number beyond double", R"({"message":1e400})", unreachable},
        {"surrounding blanks", "  \n{\"message\":\"Closed.\"}\n ", "Closed."},
        {"the last message of two", R"({"message":"First.","message":"Last."})", "Last."},
        {"the last errors of two", R"({"errors":{"a":["First."]},"errors":{"b":["Last."]}})", "Last."},
        {"a repeated error keeps its first place and its last value",
         R"({"errors":{"a":[],"b":"Second.","a":["First place."]}})", "First place."},
        {"escaped keys", R"({"m\u0065ssage":"Escaped."})", "Escaped."},
        {"escapes in the message", R"({"message":"a\"b\\c\nd\u0001"})", "a\"b\\c\nd\x01"},
        {"a whole number beyond 64 bits", R"({"errors":{"id":[123456789012345678901234567890]}})",
         "123456789012345678901234567890"},
        {"a list in a list", R"({"errors":{"a":[["x",1.50]]}})", R"(["x",1.5])"},
        {"other members must be JSON too", R"({"message":"Closed.","detail":{"x":01}})", unreachable},
        {"a number too large elsewhere", R"({"message":"Closed.","detail":[1e400]})", unreachable},
        {"other members too deep",
         "{\"message\":\"Closed.\",\"detail\":" + std::string(600, '[') + std::string(600, ']') + "}", unreachable},
    };
    // Each row is checked on its own, and its name is streamed so a failing row can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ(readApiMessage(c.body), c.expected) << c.name;
}

TEST(ReadApiMessage, FindsTheFirstErrorOfManyAndReadsPastAWideBody)
{
    // Builds one wide body by hand, so that member order and duplicate keys are exactly as
    // written.
    std::string errors = R"({"errors":{)";
    // Entries e0 to e2999 are all empty arrays, so none is usable; "e7" takes its first place
    // among them.
    for (int i = 0; i < 3000; ++i)
        errors += "\"e" + std::to_string(i) + "\":[],";
    // "late" is the first non-empty array in text order. "e7" then comes again with a usable
    // value, and because it keeps its earlier place it ranks ahead of "late".
    errors += R"("late":["Late."],"e7":["Seventh."]},"detail":{)";
    // A detail object with 3000 numeric members and a repeated "d0" plays no part in choosing the
    // message; it only has to be read past.
    for (int i = 0; i < 3000; ++i)
        errors += "\"d" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    // "message" comes after everything, so a wrong fallback would show up as "Invalid.".
    errors += R"("d0":"again"},"message":"Invalid."})";
    // "e7" came again after "late": in its first place it is the first usable error.
    EXPECT_EQ(readApiMessage(errors), "Seventh.");
}

TEST(ReadApiMessage, FallsBackOnABodyNestedTooDeeply)
{
    // Far too deep to read (see parseServiceJson): the same text as for a body that is not JSON.
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // 200,000 brackets on each side, far past the 600 that already falls back in the table above;
    // the answer must still be the fallback text and not a crash.
    EXPECT_EQ(readApiMessage("{\"message\":\"x\",\"deep\":" + nested(200'000) + "}"), "The shop could not be reached.");
}

// The copy keeps the member order z, a, m as read, not sorted, which shows that Json keeps
// insertion order.
TEST(ReadDataObject, ReturnsACopyOfTheInnerObjectInOrder)
{
    const Json envelope = Json::parse(R"({"data":{"z":1,"a":{"b":[1,2]},"m":null},"meta":{}})");
    Json inner = readDataObject(envelope);
    // The nested members and the null come through unchanged in the compact dump.
    EXPECT_EQ(inner.dump(), R"({"z":1,"a":{"b":[1,2]},"m":null})");
    inner["z"] = 2; // the caller owns the copy
    // The envelope still holds 1 after the copy was changed.
    EXPECT_EQ(envelope["data"]["z"], 1);

    Json movable = envelope;
    // The rvalue overload gives the same text as the const one.
    EXPECT_EQ(readDataObject(std::move(movable)).dump(), R"({"z":1,"a":{"b":[1,2]},"m":null})");
}

TEST(ReadDataObject, RejectsEverythingButAnObjectInData)
{
    // Arrays (empty or of objects), null, a string, a missing key, a key that differs only in
    // case, and top-level array, null and number are all refused.
    for (const char* text : {R"({"data":[]})", R"({"data":[{"id":1}]})", R"({"data":null})", R"({"data":"x"})", R"({})",
                             R"({"Data":{}})", R"([{"data":{}}])", "null", "3"}) {
        const Json value = Json::parse(text);
        try {
            readDataObject(value);
            // ADD_FAILURE records the failure without leaving the loop, so the remaining texts are
            // still checked.
            ADD_FAILURE() << text << " was accepted";
        } catch (const ApiException& e) {
            // Every refusal carries status 500 and the same fixed text, whatever the shape was.
            EXPECT_EQ(e.status(), 500) << text;
            EXPECT_EQ(e.message(), "The shop returned an unexpected response.") << text;
        }
        // Json(value) makes a temporary, so this checks that the rvalue overload refuses the same
        // inputs.
        EXPECT_THROW(readDataObject(Json(value)), ApiException) << text;
    }
}

TEST(ReadDataList, KeepsOnlyTheObjectsInTheirOrder)
{
    // The array mixes objects with a number, a string, null, a nested array of objects, an empty
    // object and a boolean.
    const Json envelope =
        Json::parse(R"({"data":[{"id":1},2,"three",null,[{"id":"nested"}],{"id":4,"b":true},{},false]})");
    // Only the top-level objects survive, in order; the empty object counts, but the object inside
    // the nested array does not.
    const std::vector<Json> expected = {Json::parse(R"({"id":1})"), Json::parse(R"({"id":4,"b":true})"),
                                        Json::object()};
    EXPECT_EQ(readDataList(envelope), expected);
    EXPECT_EQ(readDataList(Json(envelope)), expected);
    // An empty array, or one with no objects, gives an empty list rather than an exception.
    EXPECT_TRUE(readDataList(Json::parse(R"({"data":[]})")).empty());
    EXPECT_TRUE(readDataList(Json::parse(R"({"data":[1,"x",null]})")).empty());
}

TEST(ReadDataList, RejectsEverythingButAnArrayInData)
{
    // An object, null, a missing key, a top-level array and a top-level string are each refused.
    for (const char* text : {R"({"data":{}})", R"({"data":null})", R"({})", R"([{"id":1}])", R"("data")"}) {
        try {
            readDataList(Json::parse(text));
            ADD_FAILURE() << text << " was accepted";
        } catch (const ApiException& e) {
            EXPECT_EQ(e.status(), 500) << text;
            EXPECT_EQ(e.message(), "The shop returned an unexpected response.") << text;
        }
    }
}

// The object's compact-text reader against the value reader: the same object or the same refusal,
// for a sent request's answer the same object or the empty one.
TEST(ReadDataObjectText, GivesWhatTheValueReaderGivesAsCompactText)
{
    // These two bodies differ by one level of nesting. Whichever way the value reader decides on
    // each, the text reader must decide the same way.
    const std::string deep = std::string(511, '[') + std::string(511, ']');
    const std::string tooDeep = std::string(512, '[') + std::string(512, ']');
    // The texts cover leading bytes before the object, spacing, escapes and 1.50 that a compact
    // dump rewrites, duplicate keys, a duplicate "data" of a different type, invalid JSON in
    // another member, trailing bytes after a NUL, an overflowing number, truncation, wrong shapes
    // and blank input.
    const std::string texts[] = {
        R"({"data":{"z":1,"a":{"b":[1,2]},"m":null},"meta":{}})",
        " \xEF\xBB\xBF{ \"data\" : { \"a\" : 1.50 , \"b\" : \"\\u0041\\/\" } }",
        R"({"data":{"id":1,"id":2,"n":{"k":1,"k":[3]}}})",
        R"({"data":{"id":1},"data":{"id":2}})",
        R"({"data":{"id":1},"data":[]})",
        R"({"data":[],"data":{"id":3}})",
        R"({"meta":[1,01],"data":{}})",
        R"({"data":{"deep":)" + deep + "}}",
        R"({"data":{"deep":)" + tooDeep + "}}",
        std::string("{\"data\":{\"a\":1}}\0ignored", 24),
        R"({"data":{"a":1e400}})",
        R"({"data":{"a":1})",
        R"({"data":[]})",
        R"({"data":null})",
        R"({})",
        R"({"Data":{}})",
        R"([{"data":{}}])",
        "null",
        "3",
        "",
        " ",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 60));
        // Left empty when the value reader refuses the body.
        std::optional<std::string> expected;
        // The body is parsed once; a failed parse shows up as a discarded value, and
        // readDataObject then refuses it.
        const Json value = parseServiceJson(text);
        try {
            expected = readDataObject(value).dump();
        } catch (const ApiException&) {}
        try {
            // readDataObjectText must produce exactly the compact dump the value path gives, or
            // throw only where that path threw.
            EXPECT_EQ(std::optional<std::string>(std::string(readDataObjectText(text).text())), expected);
        } catch (const ApiException& e) {
            // A throw is allowed only when the value reader refused as well, and it carries the
            // same status and text.
            EXPECT_FALSE(expected);
            EXPECT_EQ(e.status(), 500);
            EXPECT_EQ(e.message(), "The shop returned an unexpected response.");
        }
        try {
            // readDataObjectTextIfAny gives the same object text, or "{}" where there is no object
            // in "data".
            EXPECT_EQ(std::string(readDataObjectTextIfAny(text).text()), expected.value_or("{}"));
            // It succeeds on an unparseable body only when the text is empty.
            EXPECT_TRUE(!value.is_discarded() || text.empty());
        } catch (const ApiException& e) {
            // It throws only for non-empty text that is not JSON, with status 500.
            EXPECT_TRUE(value.is_discarded() && !text.empty());
            EXPECT_EQ(e.status(), 500);
        }
    }
}
