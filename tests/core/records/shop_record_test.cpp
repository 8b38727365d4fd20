/*
 * Checks the generic view that shows any JSON object from the service. recordTitle picks a
 * name-like value, recordSubtitle joins short facts and then money, recordDetails lists each
 * scalar entry under a label from fieldLabel, and scalarText turns one value into display text.
 * ShopRecord::fromJson keeps the object and gives the same title and subtitle, plus its id as
 * text. Keys ending in _paise are shown as rupees with Indian digit grouping. Non-objects, invalid
 * UTF-8, NaN and infinity are shown without failing.
 */
#include "core/records/shop_record.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace kelbrook {

// Equality and a printer for DetailLine, so EXPECT_EQ can compare detail lists and print both
// sides. They sit in the library's namespace, where argument-dependent lookup finds them.
bool operator==(const DetailLine& a, const DetailLine& b) { return a.label == b.label && a.value == b.value; }
void PrintTo(const DetailLine& line, std::ostream* os) { *os << line.label << ": " << line.value; }

namespace {

// One input object with its expected id, title, subtitle and detail lines.
struct WorkedRecord {
    const char* json;
    std::string id;
    std::string title;
    std::string subtitle;
    std::vector<DetailLine> details;
};

TEST(ShopRecord, WorkedRecordsGiveTitleSubtitleAndDetails)
{
    // The title is trimmed while its detail keeps the spaces as typed. customer_name is preferred
    // over code and entry_number whatever the key order. A blank or numeric name is skipped, with
    // code or id used instead, and "Record" when nothing fits. -12.9 paise truncates toward zero
    // to -12, giving -₹0.12. A fact equal to the title, such as status under action, is left out
    // of the subtitle. Text under a _paise key, string arrays, empty strings and nulls give no
    // detail line, and a nested customer's scalar keys are listed in place of the parent key.
    const WorkedRecord cases[] = {
        {R"({"id":42,"full_name":"  Veve Vuz ","status":"ACTIVE","mobile":"+919876543210",
           "deposit_paise":250000,"rent_paise":45050})",
         "42",
         "Veve Vuz",
         "ACTIVE · +919876543210 · ₹2,500.00 · ₹450.50",
         {{"Full Name", "  Veve Vuz "},
          {"Status", "ACTIVE"},
          {"Mobile", "+919876543210"},
          {"Deposit", "₹2,500.00"},
          {"Rent", "₹450.50"}}},
        {R"({"id":"r-17","number":"RN-0017","customer":{"id":9,"name":"Veve Vuz","mobile":"+919876543210"},
           "status":"OVERDUE","late_fee_paise":15000,"items":[{"name":"Drill"},{"name":"Saw"},{"code":"X"}],
           "returned":false,"notes":null})",
         "r-17",
         "RN-0017",
         "OVERDUE · ₹150.00",
         {{"Number", "RN-0017"},
          {"Id", "9"},
          {"Name", "Veve Vuz"},
          {"Mobile", "+919876543210"},
          {"Status", "OVERDUE"},
          {"Late Fee", "₹150.00"},
          {"Items", "Drill, Saw"},
          {"Returned", "false"}}},
        {R"({"id":7})", "7", "7", "", {}},
        {R"({})", "", "Record", "", {}},
        {R"({"name":"   ","code":"EQ-9","city":"Pune"})",
         "",
         "EQ-9",
         "Pune",
         {{"Name", "   "}, {"Code", "EQ-9"}, {"City", "Pune"}}},
        {R"({"name":5,"id":12.0})", "12.0", "12.0", "", {{"Name", "5"}}},
        {R"({"action":"ACTIVE","status":"ACTIVE","entity_type":"RENTAL"})",
         "",
         "ACTIVE",
         "RENTAL",
         {{"Action", "ACTIVE"}, {"Status", "ACTIVE"}, {"Entity Type", "RENTAL"}}},
        {R"({"code":"EQ-1","total_paise":-12.9,"price_paise":"1200","tags":["a","b"],"kyc_status":""})",
         "",
         "EQ-1",
         "-₹0.12",
         {{"Code", "EQ-1"}, {"Total", "-₹0.12"}, {"Price", "1200"}}},
        // Money after every short fact, in the record's own key order, wherever it stands.
        {R"({"b_paise":200,"city":"Pune","a_paise":100,"status":"ACTIVE","name":"N"})",
         "",
         "N",
         "ACTIVE · Pune · ₹2.00 · ₹1.00",
         {{"B", "₹2.00"}, {"City", "Pune"}, {"A", "₹1.00"}, {"Status", "ACTIVE"}, {"Name", "N"}}},
        // A short fact of spaces is kept untrimmed; one equal to the title is left out.
        {R"({"full_name":"Pune","city":"Pune","mobile":"  "})",
         "",
         "Pune",
         "  ",
         {{"Full Name", "Pune"}, {"City", "Pune"}, {"Mobile", "  "}}},
        // Nested: an object inside an object shows nothing; the parent key gives no line.
        {R"({"id":1,"customer":{"address":{"city":"Pune"},"deposit_paise":5,"tags":[{"name":"vip"}]}})",
         "1",
         "1",
         "",
         {{"Deposit", "₹0.05"}, {"Tags", "vip"}}},
        // Name-like keys in order of preference, whatever their order in the record.
        {R"({"entry_number":"E-1","code":"C-1","customer_name":" Asha ","name":null})",
         "",
         "Asha",
         "",
         {{"Entry Number", "E-1"}, {"Code", "C-1"}, {"Customer Name", " Asha "}}},
    };
    // Each object is checked through the free functions and through ShopRecord, and raw() must
    // hand back the object it was built from.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const Json object = Json::parse(c.json);
        EXPECT_EQ(recordTitle(object), c.title);
        EXPECT_EQ(recordSubtitle(object), c.subtitle);
        EXPECT_EQ(recordDetails(object), c.details);
        const ShopRecord record = ShopRecord::fromJson(object);
        // A text id comes back as is, a number as written (12.0 stays 12.0), and a missing id as
        // empty.
        EXPECT_EQ(record.id(), c.id);
        EXPECT_EQ(record.title(), c.title);
        EXPECT_EQ(record.subtitle(), c.subtitle);
        EXPECT_EQ(record.raw(), object);
    }
}

TEST(ShopRecord, FieldLabels)
{
    // Labels split on underscores, drop empty pieces and capitalise the first letter of each
    // piece, non-ASCII letters included. camelCase stays one word. One trailing _paise is removed,
    // so a_paise_paise keeps one "Paise", while a bare "paise" is kept whole.
    const std::pair<const char*, const char*> cases[] = {
        {"total_paise", "Total"},
        {"customer_name", "Customer Name"},
        {"kyc_status", "Kyc Status"},
        {"entity_type", "Entity Type"},
        {"__x__y", "X Y"},
        {"firstName", "FirstName"},
        {"paise", "Paise"},
        {"_paise", ""},
        {"", ""},
        {"___", ""},
        {"late_fee_paise", "Late Fee"},
        {"a_paise_paise", "A Paise"},
        {"9_lives", "9 Lives"},
        {"élan_vital", "Élan Vital"},
        {"straße", "Straße"},
        {"\xFF"
         "ab_cd",
         "\xFF"
         "ab Cd"}, // an invalid byte is left as it is
    };
    for (const auto& [key, label] : cases)
        EXPECT_EQ(fieldLabel(key), label) << key;
}

TEST(ShopRecord, ScalarTextOfEveryKindOfValue)
{
    struct Case {
        const char* key;
        const char* json;
        const char* text;
    };
    // Under a _paise key a number is truncated toward zero and clamped to the signed 64-bit range
    // before formatting. So 1e300 and the largest unsigned value both show the maximum, and -1e300
    // shows the minimum. 1234567 paise groups as 12,345.67. An array shows the text or numeric
    // names of its object entries, joined by commas, and skips empty ones. Other numbers keep
    // their written form.
    const Case cases[] = {
        {"notes", "null", ""},
        {"deposit_paise", "null", ""},
        {"deposit_paise", "1234567", "₹12,345.67"},
        {"deposit_paise", "-12.9", "-₹0.12"},
        {"deposit_paise", "1e300", "₹92,23,37,20,36,85,47,758.07"},
        {"deposit_paise", "-1e300", "-₹92,23,37,20,36,85,47,758.08"},
        {"deposit_paise", "18446744073709551615", "₹92,23,37,20,36,85,47,758.07"},
        {"deposit_paise", "\"1200\"", "1200"},
        {"deposit_paise", "true", "true"},
        {"deposit_paise", "{\"a\":1}", ""},
        {"items", R"([{"name":"Drill"},{"name":null},{"name":""},{"code":"X"},"Saw",3,{"name":7}])", "Drill, 7"},
        {"items", "[]", ""},
        {"tags", R"(["a","b"])", ""},
        {"customer", R"({"name":"Asha"})", ""},
        {"notes", "\"  as typed  \"", "  as typed  "},
        {"count", "42", "42"},
        {"rate", "2.5", "2.5"},
        {"rate", "12.0", "12.0"},
        {"big", "18446744073709551615", "18446744073709551615"},
        {"returned", "false", "false"},
        {"returned", "true", "true"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scalarText(c.key, Json::parse(c.json)), c.text) << c.key << " " << c.json;
}

TEST(ShopRecord, AnyJsonShapeIsShownWithoutFailing)
{
    // Values that are not objects have no entries: a plain title and nothing else.
    for (const char* json : {"null", "42", "\"text\"", "true", "[1,2]", "[{\"name\":\"x\"}]", "-1.5"}) {
        const ShopRecord record = ShopRecord::fromJson(Json::parse(json));
        EXPECT_EQ(record.id(), "") << json;
        EXPECT_EQ(record.title(), "Record") << json;
        EXPECT_EQ(record.subtitle(), "") << json;
        EXPECT_TRUE(recordDetails(Json::parse(json)).empty()) << json;
    }
    // Ids of every kind; an empty text id cannot be a title.
    const std::pair<const char*, const char*> ids[] = {
        {R"({"id":null})", ""},
        {R"({"id":""})", ""},
        {R"({"id":true})", "true"},
        {R"({"id":-3})", "-3"},
        {R"({"id":[1,"a"]})", "[1,\"a\"]"},
        {R"({"id":{"k":1}})", "{\"k\":1}"},
    };
    // Arrays and objects as ids become their compact JSON text, and booleans and numbers their
    // written form.
    for (const auto& [json, id] : ids) {
        const ShopRecord record = ShopRecord::fromJson(Json::parse(json));
        EXPECT_EQ(record.id(), id) << json;
        EXPECT_EQ(record.title(), *id ? id : "Record") << json;
    }
}

TEST(ShopRecord, InvalidUtf8AndOddTextPassThroughUnharmed)
{
    // Objects built in code may hold bytes that the JSON reader would refuse.
    Json object = Json::object();
    object["id"] = Json::array({std::string("\xFF")});
    object["name"] = std::string(" \xC3\x28 ");
    object["status"] = std::string("\xFE");
    object["items"] = Json::array({Json{{"name", std::string("\xC0\xAF")}}});
    object["\xFF_paise"] = 150;
    // NaN under a _paise key shows ₹0.00. Infinity under a plain key gives no detail line and no
    // subtitle entry.
    object["rent_paise"] = std::numeric_limits<double>::quiet_NaN();
    object["rate"] = std::numeric_limits<double>::infinity();

    const ShopRecord record = ShopRecord::fromJson(object);
    EXPECT_EQ(record.id(), "[\"\xEF\xBF\xBD\"]"); // replaced in the compact text, never an error
    // The surrounding spaces are trimmed while the invalid bytes inside stay.
    EXPECT_EQ(record.title(), "\xC3\x28");
    EXPECT_EQ(record.subtitle(), "\xFE · ₹1.50 · ₹0.00");
    const std::vector<DetailLine> expected = {
        {"Name", " \xC3\x28 "}, {"Status", "\xFE"}, {"Items", "\xC0\xAF"}, {"\xFF", "₹1.50"}, {"Rent", "₹0.00"}};
    EXPECT_EQ(recordDetails(object), expected);
}

} // namespace
} // namespace kelbrook
