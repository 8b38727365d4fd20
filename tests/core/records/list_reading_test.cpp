// The list reader that keeps objects as compact text, against the JSON value reader it replaces on
// the list path: the same records, titles, subtitles, details and refusals for awkward answers.
#include "core/api/api_exception.h"
#include "core/api/service_envelope.h"
#include "core/json/json_object_list.h"
#include "core/json/json_object_text.h"
#include "core/records/figure_value.h"
#include "core/records/shop_record.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kelbrook {
namespace {

// Wraps inner in depth arrays: nested(2, "1") gives [[1]].
std::string nested(int depth, const std::string& inner)
{
    return std::string(static_cast<std::size_t>(depth), '[') + inner
           + std::string(static_cast<std::size_t>(depth), ']');
}

// An object of `count` members "m0", "m1", ... whose keys "id", "status", "m2" and the one before
// last come again after them: a reader that finds earlier keys by looking at each member and one
// that keeps an index of them must both keep the first place and the last value.
std::string wideObject(int count)
{
    // For wideObject(4) the text is
    // {"id":1,"status":"X","m0":0,...,"m3":3,"m2":"again","status":"Y","m2":"late","id":2};
    // count-2 is 2 there, so "m2" comes three times and its last value is "late".
    std::string out = R"({"id":1,"status":"X")";
    for (int i = 0; i < count; ++i)
        out += ",\"m" + std::to_string(i) + "\":" + std::to_string(i);
    // The repeats come after every m member, so "id" and "status" stay first in place while their
    // last values become 2 and "Y".
    return out + R"(,"m2":"again","status":"Y","m)" + std::to_string(count - 2) + R"(":"late","id":2})";
}

// What the JSON value reader gives: the objects, or nothing when it refuses the answer.
std::optional<std::vector<Json>> readByValue(std::string_view text)
{
    // A discarded value is the reader's refusal of the text as a whole.
    const Json value = parseServiceJson(text);
    if (value.is_discarded())
        return std::nullopt;
    // readDataList can also refuse by throwing ApiException; either way the answer counts as
    // refused.
    try {
        return readDataList(value);
    } catch (const ApiException&) {
        return std::nullopt;
    }
}

// Reads the answer with the text reader, checking on the way that the in-place reader agrees, and
// gives nothing on refusal.
std::optional<JsonObjectList> readByText(std::string_view text)
{
    try {
        // A refusal here throws ApiException, which lands in the catch below.
        JsonObjectList objects = readDataListText(text);
        // Given the text to keep, the reader views the objects in it where it can: the same objects.
        EXPECT_EQ(readDataListTextInPlace(std::string(text)), objects);
        return objects;
    } catch (const ApiException& e) {
        // Every refusal by the text reader must be the same error, status 500 with the
        // unexpectedText message, and the in-place reader must refuse the same text.
        EXPECT_EQ(e.status(), 500);
        EXPECT_EQ(e.message(), ApiException::unexpectedText);
        EXPECT_THROW(readDataListTextInPlace(std::string(text)), ApiException);
        return std::nullopt;
    }
}

// Compares detail lines by label and value, in order; a length mismatch stops the comparison
// before any indexing.
void expectSameLines(const std::vector<DetailLine>& actual, const std::vector<DetailLine>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].label, expected[i].label);
        EXPECT_EQ(actual[i].value, expected[i].value);
    }
}

// A named answer text; the name goes into the failure trace.
struct Answer {
    const char* name;
    std::string text;
};

// Each awkward answer is read both ways: the two readers must accept and refuse the same answers
// and, for each accepted object, give the same compact text, record, raw value and detail lines.
// The cases cover escapes, surrogates, number limits, duplicate keys, nesting around the depth
// limit, bad text in parts that are only checked, and text after a NUL.
TEST(ListReading, AwkwardAnswersGiveWhatTheValueReaderGave)
{
    const std::string deepest = nested(509, "1"); // object 3 and 509 arrays: 512 levels
    const Answer answers[] = {
        {"unicode escapes",
         R"({"data":[{"id":"a\u00e9\u0041","name":"\u0928\u092e","note":"\/\b\f\n\r\t\"\\","ctl":"\u0001\u001F\u007f\u0000"}]})"},
        {"raw UTF-8",
         "{\"data\":[{\"full_name\":\"\xE0\xA4\xAA\xE0\xA5\x81\xE0\xA4\xA3\xE0\xA5\x87 \xF0\x9F\x9A\x9C\"}]}"},
        {"surrogate pair", R"({"data":[{"name":"\ud83d\ude00 x","city":"\uD83D\uDE9C"}]})"},
        {"lone high surrogate", R"({"data":[{"name":"\ud83d x"}]})"},
        {"high surrogate before another escape", R"({"data":[{"name":"\ud83d\u0041"}]})"},
        {"lone low surrogate", R"({"data":[{"name":"\ude00"}]})"},
        {"numbers",
         R"({"data":[{"id":1,"a":1e308,"b":-1e-400,"c":5e-324,"d":1.5E+3,"e":0.1,"rent_paise":12.9,"f":-0,"g":-0.0,"h":18446744073709551615,"i":-9223372036854775808,"j":1E2,"k":1.50,"l":0e-5}]})"},
        {"money of every sign",
         R"({"data":[{"number":"R-1","late_fee_paise":-150,"deposit_paise":2.5e3,"rent_paise":-0.0,"balance_paise":1e300}]})"},
        {"fraction too large", R"({"data":[{"id":1,"a":1e400}]})"},
        {"negative fraction too large", R"({"data":[{"id":1,"a":-1.8e308}]})"},
        {"whole number too large for a double", R"({"data":[{"id":1,"a":)" + std::string(400, '9') + "}]}"},
        {"duplicate keys", R"({"data":[{"id":1,"name":"A","status":"X","id":2,"x":{"k":1,"k":[2]},"status":"Y"}]})"},
        {"duplicate keys among a few members", R"({"data":[)" + wideObject(4) + "]}"},
        {"duplicate keys among a score of members", R"({"data":[)" + wideObject(20) + "]}"},
        {"duplicate keys among many members", R"({"data":[)" + wideObject(60) + "," + wideObject(300) + "]}"},
        {"duplicate keys among thousands of members", R"({"data":[)" + wideObject(5000) + "]}"},
        {"escaped keys that repeat plain ones",
         R"({"data":[)" + wideObject(100).insert(1, R"("m\u0039\u0039":"x","\u0069d":0,)") + ","
             + wideObject(100).insert(wideObject(100).size() - 1, R"(,"m\u0039\u0039":"x","\u0069d":9)") + "]}"},
        {"wide objects with repeated keys inside one another", R"({"data":[{"a":)" + wideObject(50) + ","
                                                                   + wideObject(40).substr(1, wideObject(40).size() - 2)
                                                                   + R"(,"a":)" + wideObject(300) + "}]}"},
        {"a wide object's title and money",
         R"({"data":[)" + wideObject(100).insert(1, R"("rent\u005fpaise":150050,"name":" Wide ",)") + "]}"},
        {"repeated keys in what is only checked", R"({"meta":)" + wideObject(100) + R"(,"data":[[)" + wideObject(40)
                                                      + R"(],{"id":1}],"x":)" + wideObject(3) + "}"},
        {"a bad number in what is only checked", R"({"meta":{"k":[1,01]},"data":[{"id":1}]})"},
        {"a bad text in a skipped element", "{\"data\":[[\"a\tb\"],{\"id\":1}]}"},
        {"a number too large in a skipped member", R"({"data":[{"id":1}],"meta":[2,1e400]})"},
        {"duplicate data", R"({"data":[{"id":1}],"meta":{},"data":[{"id":3,"id":4,"status":"S"}]})"},
        {"data replaced by a non-list", R"({"data":[{"id":1}],"data":{"id":2}})"},
        {"escaped data key", R"({"d\u0061ta":[{"id":1}]})"},
        {"deep at the limit", R"({"data":[{"id":1,"deep":)" + deepest + "}]}"},
        {"deep over the limit", R"({"data":[{"id":1,"deep":)" + nested(510, "1") + "}]}"},
        {"deep outside the data", R"({"meta":)" + nested(512, "") + R"(,"data":[{"id":1}]})"},
        {"truncated", R"({"data":[{"id":1})"},
        {"truncated text", R"({"data":[{"id":"ab)"},
        {"leading zero", R"({"data":[{"id":01}]})"},
        {"trailing comma", R"({"data":[{"id":1},]})"},
        {"bare word", R"({"data":[tru]})"},
        {"bad escape", R"({"data":[{"id":"\x"}]})"},
        {"short unicode escape", R"({"data":[{"id":"\u12"}]})"},
        {"control character in a text", "{\"data\":[{\"id\":\"a\tb\"}]}"},
        {"bytes that are not UTF-8", "{\"data\":[{\"id\":\"\xC3\x28\"}]}"},
        {"overlong UTF-8", "{\"data\":[{\"id\":\"\xC0\xAF\"}]}"},
        {"encoded surrogate", "{\"data\":[{\"id\":\"\xED\xA0\x80\"}]}"},
        {"byte order mark", "\xEF\xBB\xBF{\"data\":[{\"id\":1}]}"},
        {"byte order mark after space", " \xEF\xBB\xBF{\"data\":[{\"id\":1}]}"},
        {"broken byte order mark", "\xEF\xBB{\"data\":[]}"},
        {"non-object elements", R"({"data":[1,"x",null,[{"id":1}],{"id":"ok"},true,{},-2.5]})"},
        {"white space everywhere", " \n{ \"data\" : [ { \"id\" : 1 , \"a\" : [ 1 , { } , [ ] ] } , { } ] } \r\n\t"},
        {"a second value after", R"({"data":[]} {})"},
        {"a NUL after the value ends the text", std::string("{\"data\":[{\"id\":1}]}\0garbage", 27)},
        {"a NUL before the end of the value", std::string("{\"data\":[{\"id\":1}\0]}", 20)},
        {"deep after a NUL", std::string("{\"data\":[]}\0", 12) + nested(600, "")},
        {"data not a list", R"({"data":{"id":1}})"},
        {"data null", R"({"data":null})"},
        {"no data", R"({"meta":[]})"},
        {"a list", R"([{"id":1}])"},
        {"a text", R"("data")"},
        {"empty", ""},
        {"white space only", " \n "},
    };
    for (const Answer& answer : answers) {
        SCOPED_TRACE(answer.name);
        // The value reader is the reference the text reader must match.
        const std::optional<std::vector<Json>> expected = readByValue(answer.text);
        const std::optional<JsonObjectList> actual = readByText(answer.text);
        // Stops this case on a mismatch, since comparing objects means nothing when one side
        // refused.
        ASSERT_EQ(actual.has_value(), expected.has_value());
        if (!expected)
            continue;
        ASSERT_EQ(actual->size(), expected->size());
        // Records are built from the text list once, so index i lines up with the value reader's
        // i-th object.
        const std::vector<ShopRecord> records = shopRecords(*actual);
        for (std::size_t i = 0; i < expected->size(); ++i) {
            const Json& object = (*expected)[i];
            const ShopRecord& record = records[i];
            EXPECT_EQ(actual->text(i), object.dump()); // the compact form is the value's own text
            EXPECT_EQ(record, ShopRecord::fromJson(object));
            // The record's raw text, read back as a value, must equal the value reader's object.
            EXPECT_EQ(record.raw().value(), object);
            // Details from the record and from the plain object must match line for line.
            expectSameLines(recordDetails(record), recordDetails(object));
        }
    }
}

// A whole number beyond 64 bits keeps all its digits in the compact text, while the long fraction
// comes back shortened to 1.2345678901234567.
TEST(ListReading, WholeNumbersKeepEveryDigit)
{
    const std::string text = R"({"data":[{"id":123456789012345678901234567890,"n":-18446744073709551616,)"
                             R"("total_paise":18446744073709551616,"rate":1.2345678901234567890123}]})";
    const JsonObjectList objects = readDataListText(text);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects.text(0), R"({"id":123456789012345678901234567890,"n":-18446744073709551616,)"
                               R"("total_paise":18446744073709551616,"rate":1.2345678901234567})");
    const ShopRecord record = shopRecords(objects).front();
    // The id, all 30 digits of it, is also the title.
    EXPECT_EQ(record.id(), "123456789012345678901234567890");
    EXPECT_EQ(record.title(), "123456789012345678901234567890");
    // Money is clamped to 64 bits, as the value reader's fraction was.
    const ShopRecord before = ShopRecord::fromJson(Json::parse(text)["data"][0]);
    EXPECT_EQ(record.subtitle(), before.subtitle());
    const std::vector<DetailLine> lines = recordDetails(record);
    // Three detail lines, for n, total_paise and rate in that order.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].value, "-18446744073709551616");
    // The money line is compared with the value reader's rather than written out.
    EXPECT_EQ(lines[1].value, recordDetails(before)[1].value);
    EXPECT_EQ(lines[2].value, "1.2345678901234567");
}

// The same object in an object answer and in a list answer: the same compact text, title, subtitle,
// details and figures. A whole number beyond 64 bits is a number in both: never a title, rupees
// under a "_paise" key (cut to 64 bits), every digit elsewhere.
TEST(ListReading, AnObjectAnswerReadsAsTheSameObjectInAListAnswer)
{
    // Thirty digits, far past what 64 bits hold.
    const std::string big = "123456789012345678901234567890";
    struct Case {
        std::string object;
        std::string title;
        std::string subtitle;
    };
    // The largest 64-bit count of paise, 9223372036854775807, in rupees with the grouping shown;
    // -big clamps one paisa further, to ...758.08.
    const std::string most = "₹92,23,37,20,36,85,47,758.07";
    // Case by case: rent and deposit clamp to those limits and are joined by " · "; a numeric name
    // and code give no title, so "Record" shows; 12.9 paise cut to ₹0.12 is the subtitle; with
    // repeated keys the name gives "A" and the last status "Y"; wideObject(5000) is titled by its
    // last id, 2.
    const Case cases[] = {
        {R"({"id":)" + big + R"(,"rent_paise":)" + big + R"(,"deposit_paise":-)" + big + "}", big,
         most + " · -₹92,23,37,20,36,85,47,758.08"},
        {R"({"name":)" + big + R"(,"code":)" + big + R"(,"status":"OPEN","total_paise":18446744073709551616})",
         "Record", "OPEN · " + most},
        {R"({"id":1,"a":1e308,"b":-1e-400,"rent_paise":12.9,"f":-0,"h":18446744073709551615,"i":-9223372036854775808})",
         "1", "₹0.12"},
        {R"({"id":1,"name":"A","status":"X","id":2,"x":{"k":1,"k":[2]},"status":"Y"})", "A", "Y"},
        {R"({"id":"a\u00e9\u0041","name":"\u0928\u092e","note":"\/\b\f\n\r\t\"\\"})", "नम", ""},
        {wideObject(5000), "2", "Y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object.substr(0, 80));
        const JsonObjectList list = readDataListText(R"({"data":[)" + c.object + "]}");
        // The same object read as the lone "data" object of an answer instead of as a list
        // element.
        const JsonObjectText object = readDataObjectText(R"({"data":)" + c.object + "}");
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(object.text(), list.text(0));
        const ShopRecord record = shopRecords(list).front();
        EXPECT_EQ(recordTitle(object), c.title);
        EXPECT_EQ(record.title(), c.title);
        EXPECT_EQ(recordSubtitle(object), c.subtitle);
        EXPECT_EQ(record.subtitle(), c.subtitle);
        expectSameLines(recordDetails(object), recordDetails(record));
        // For each member of the object's text, its figure read back through parseStoredJson must
        // match the figure of the record's own member of that key.
        object.view().forEachMember([&](std::string_view key, JsonTextValue value) {
            const std::optional<Json> member = record.raw().member(key);
            EXPECT_TRUE(member) << key;
            if (member) {
                EXPECT_EQ(figureValue(key, parseStoredJson(value.text())), figureValue(key, *member)) << key;
            }
            return true;
        });
    }
    // The big amount's detail line is rupees, and a big count keeps every digit.
    const JsonObjectText object = readDataObjectText(R"({"data":{"units":)" + big + R"(,"rent_paise":)" + big + "}}");
    const std::vector<DetailLine> lines = recordDetails(object);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].value, big);
    EXPECT_EQ(lines[1].value, most);
    // figureValue on the stored member gives the same clamped rupees as the detail line.
    EXPECT_EQ(figureValue("rent_paise", object.value().at("rent_paise")), most);
    EXPECT_TRUE(object.value().at("units").is_number());
}

// A record copied out of the list keeps working after the list and its other records are gone, and
// its raw text holds only its own object.
TEST(ListReading, RecordsOutliveTheirListAndShowOneMemberAlone)
{
    std::vector<ShopRecord> kept;
    {
        const JsonObjectList objects = readDataListText(R"({"data":[{"id":"r1","name":"Asha"},{"id":"r2"}]})");
        const std::vector<ShopRecord> records = shopRecords(objects);
        // records[1] is copied into kept; records and objects are destroyed at the closing brace.
        kept.push_back(records[1]);
    }
    EXPECT_EQ(kept[0].id(), "r2");
    EXPECT_EQ(kept[0].title(), "r2");
    EXPECT_EQ(kept[0].raw().text(), R"({"id":"r2"})");
    EXPECT_EQ(kept[0].raw().member("id"), Json("r2"));
    EXPECT_EQ(kept[0].raw().member("name"), std::nullopt);
    // A default record's raw value is JSON null.
    EXPECT_EQ(ShopRecord().raw().value(), Json());
}

// A long list's records are made in parts at once: each record is the one its object alone gives,
// in its place, whatever part made it, and every part's records outlive the list.
TEST(ListReading, ALongListsRecordsAreThoseOfItsObjectsOneByOne)
{
    // Objects of several shapes: a title read from a member, one worked out, no id, a subtitle.
    const auto object = [](int i) {
        // The shape follows i modulo 4, so each shape comes back every fourth object.
        switch (i % 4) {
        case 0:
            return R"({"id":"r)" + std::to_string(i) + R"(","name":"Asha )" + std::to_string(i)
                   + R"(","status":"ACTIVE"})";
        case 1:
            return R"({"id":)" + std::to_string(i) + R"(,"first_name":"Ravi","last_name":"K)" + std::to_string(i)
                   + R"(","phone":"+9198)" + std::to_string(20000000 + i) + "\"}";
        case 2:
            return R"({"code":"EQ-)" + std::to_string(i) + R"(","amount_paise":)" + std::to_string(i * 25) + "}";
        default:
            return R"({"id":null,"title":"Drill )" + std::to_string(i) + R"(","description":"Bosch"})";
        }
    };
    // Counts include an empty list and a single object along with long ones.
    for (const int count : {0, 1, 8191, 16384, 32771}) {
        SCOPED_TRACE(count);
        std::string text = R"({"data":[)";
        for (int i = 0; i < count; ++i)
            text += (i > 0 ? "," : "") + object(i);
        text += "]}";
        // The list is a temporary that dies at the end of this statement, so every record must
        // hold its own text.
        std::vector<ShopRecord> records = shopRecords(readDataListText(text)); // the list goes here
        ASSERT_EQ(records.size(), static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            // Each object read alone is the reference its record in the long list must match.
            const std::vector<ShopRecord> alone = shopRecords(readDataListText(R"({"data":[)" + object(i) + "]}"));
            const ShopRecord& record = records[static_cast<std::size_t>(i)];
            EXPECT_EQ(record.id(), alone[0].id()) << i;
            EXPECT_EQ(record.title(), alone[0].title()) << i;
            EXPECT_EQ(record.subtitle(), alone[0].subtitle()) << i;
            EXPECT_EQ(record.raw().text(), alone[0].raw().text()) << i;
        }
        if (count > 0) {
            // Objects are written compactly, so the last record's raw text is that object exactly
            // as written.
            EXPECT_EQ(records.back().raw().text(), object(count - 1));
        }
    }
}

// n objects as a service writes them ("compact") or spread out with spaces, joined with ",".
std::string objectsText(int first, int count, bool compact)
{
    std::string out;
    for (int i = first; i < first + count; ++i) {
        if (!out.empty())
            out += compact ? "," : " , ";
        // The spread-out form has spaces around each colon and comma, which the compact text the
        // reader keeps must not have.
        out += compact ? R"({"id":)" + std::to_string(i) + R"(,"name":"Rental )" + std::to_string(i) + R"("})"
                       : R"({ "id" : )" + std::to_string(i) + R"( , "name" : "Rental )" + std::to_string(i) + R"(" })";
    }
    return out;
}

// A callback given to the in-place reader is called once with the first firstObjectsCount objects,
// before the rest of the answer is checked, and not at all when fewer objects come.
TEST(ListReading, TheFirstObjectsAreToldOnceBeforeTheRestIsRead)
{
    const auto envelope = [](const std::string& objects) { return R"({"data":[)" + objects + "]}"; };
    struct Case {
        const char* name;
        std::string text;
        bool told;
        bool accepted;
    };
    // Three times the told count, so plenty of objects follow the told ones.
    const int many = static_cast<int>(firstObjectsCount) * 3;
    // The told and accepted flags differ on purpose: an answer broken after the first objects
    // still tells them once, and a later "data" member that replaces the list is still accepted
    // after telling.
    const Case cases[] = {
        {"compact", envelope(objectsText(0, many, true)), true, true},
        {"spread out", envelope(objectsText(0, many, false)), true, true},
        {"exactly as many", envelope(objectsText(0, static_cast<int>(firstObjectsCount), true)), true, true},
        {"one fewer", envelope(objectsText(0, static_cast<int>(firstObjectsCount) - 1, true)), false, true},
        {"refused after them", envelope(objectsText(0, many, true)) + "x", true, false},
        {"broken inside a later object", R"({"data":[)" + objectsText(0, many, true) + R"(,{"id":1,}]})", true, false},
        {"a later data member replaces them",
         R"({"data":[)" + objectsText(0, many, true) + R"(],"data":[)" + objectsText(1000, 3, true) + "]}", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counting calls checks that the callback runs exactly once, not once per object or per
        // "data" member.
        int calls = 0;
        JsonObjectList told;
        // The callback takes its list by value and keeps it, so the told objects outlive the
        // reader's call.
        const FirstObjects tell = [&](JsonObjectList first) {
            ++calls;
            told = std::move(first);
        };
        std::optional<JsonObjectList> read;
        try {
            // A refusal throws and leaves read empty, so acceptance is judged by whether read
            // holds a list.
            read = readDataListTextInPlace(c.text, tell);
        } catch (const ApiException& e) {
            EXPECT_EQ(e.message(), ApiException::unexpectedText);
        }
        EXPECT_EQ(read.has_value(), c.accepted);
        EXPECT_EQ(calls, c.told ? 1 : 0);
        if (!c.told)
            continue;
        // The first objects as compact text of their own, whatever form the answer held them in.
        ASSERT_EQ(told.size(), firstObjectsCount);
        // Reference objects read from the compact form, with the same ids and names as the told
        // ones.
        const JsonObjectList whole = readDataListText(envelope(objectsText(0, many, true)));
        for (std::size_t i = 0; i < told.size(); ++i)
            EXPECT_EQ(told.text(i), whole.text(i));
    }
}

} // namespace
} // namespace kelbrook
