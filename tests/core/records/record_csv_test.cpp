#include "core/records/record_csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelbrook {
namespace {

const std::string bom = "\xEF\xBB\xBF";

// The CSV of one row holding the value under "v", without the mark and the header.
std::string cellOf(const Json& value)
{
    const std::string text = recordsCsv({Json{{"v", value}}});
    const std::string head = bom + "v\r\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_TRUE(text.ends_with("\r\n"));
    return text.substr(head.size(), text.size() - head.size() - 2);
}

TEST(RecordsCsv, ColumnsAreEveryKeyInFirstMetOrder)
{
    const std::vector<Json> rows = {
        Json::parse(R"({"id":1,"name":"Drill","rent_paise":45050})"),
        Json::parse(R"({"name":"Saw","city":"Pune","id":2})"),
        Json(42),
        Json::parse(R"({"status":"OPEN"})"),
    };
    EXPECT_EQ(recordsCsv(rows), bom
                                    + "id,name,rent_paise,city,status\r\n"
                                      "1,Drill,45050,,\r\n"
                                      "2,Saw,,Pune,\r\n"
                                      ",,,,OPEN\r\n");
}

TEST(RecordsCsv, NoKeysGiveTheMarkAlone)
{
    EXPECT_EQ(recordsCsv({}), bom);
    EXPECT_EQ(recordsCsv({Json::object(), Json(1)}), bom);
}

struct CellCase {
    Json value;
    std::string cell;
};

TEST(RecordsCsv, CellsAreQuotedWhenTheyHoldSeparatorsQuotesOrLineBreaks)
{
    const CellCase cases[] = {
        {"plain", "plain"},
        {"Sharma Tools & Equipment", "Sharma Tools & Equipment"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\rhere", "\"cr\rhere\""},
        {"₹1,500.00", "\"₹1,500.00\""},
        {"", ""},
        {nullptr, ""},
        {true, "true"},
        {2.5, "2.5"},
        {12.0, "12.0"},
        {Json::parse(R"({"name":"Drill","qty":2})"), R"("{""name"":""Drill"",""qty"":2}")"},
        {Json::parse(R"([1,2])"), "\"[1,2]\""},
        {Json::parse(R"(["x"])"), R"("[""x""]")"},
    };
    for (const CellCase& c : cases)
        EXPECT_EQ(cellOf(c.value), c.cell) << c.value.dump();
}

TEST(RecordsCsv, TextThatBeginsLikeAFormulaIsMadeInert)
{
    const CellCase cases[] = {
        {"=1+1", "'=1+1"},
        {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
        {"+91 98765 43210", "'+91 98765 43210"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1:A2)", "'@SUM(A1:A2)"},
        {"\t=1", "'\t=1"},
        {"\r=1", "\"'\r=1\""},
        {"=cmd|' /C calc'!A0,x", "\"'=cmd|' /C calc'!A0,x\""},
        {"a=1", "a=1"},
        {" =1", " =1"},
        {-1500, "-1500"},
        {-2.5, "-2.5"},
    };
    for (const CellCase& c : cases)
        EXPECT_EQ(cellOf(c.value), c.cell) << c.value.dump();
}

TEST(RecordsCsv, HeadersAreQuotedAndMadeInertLikeCells)
{
    EXPECT_EQ(recordsCsv({Json{{"=x", 1}, {"a,b", 2}}}), bom + "'=x,\"a,b\"\r\n1,2\r\n");
}

} // namespace
} // namespace kelbrook
