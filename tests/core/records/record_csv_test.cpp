/*
 * Checks how records become CSV text: a leading byte order mark, a header of every key in
 * first-met order, CRLF line ends, quoted cells and an apostrophe before formula-like text. Keys
 * ending in "_paise" become rupee columns under the bare name, and whole numbers beyond 64 bits
 * are written without an exponent. reportCsv puts a figures block before the rows, and the last
 * tests read the output back through Python's csv module.
 */
#include "core/records/record_csv.h"
#include "support/python_csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelbrook {
namespace {

// Every CSV starts with these bytes, even when nothing else is written.
const std::string bom = "\xEF\xBB\xBF";

// The CSV of one row holding the value under "v", without the mark and the header.
std::string cellOf(const Json& value)
{
    // Writes one row with the single key "v", checks the header and the final CRLF, and returns
    // the lone cell between them.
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
    // The non-object row 42 is left out, missing keys give empty cells, and rent_paise becomes the
    // column rent with 45050 written as 450.50.
    EXPECT_EQ(recordsCsv(rows), bom
                                    + "id,name,rent,city,status\r\n"
                                      "1,Drill,450.50,,\r\n"
                                      "2,Saw,,Pune,\r\n"
                                      ",,,,OPEN\r\n");
}

TEST(RecordsCsv, NoKeysGiveTheMarkAlone)
{
    EXPECT_EQ(recordsCsv({}), bom);
    // Neither an empty object nor a non-object row adds a key, so not even a header line is
    // written.
    EXPECT_EQ(recordsCsv({Json::object(), Json(1)}), bom);
}

struct CellCase {
    Json value;
    std::string cell;
};

TEST(RecordsCsv, CellsAreQuotedWhenTheyHoldSeparatorsQuotesOrLineBreaks)
{
    // Quotes inside a quoted cell are doubled; null and the empty text both give an empty cell;
    // 12.0 keeps its point; objects and lists are written as their JSON and quoted.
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
    // The apostrophe goes first and quoting after, so a formula with a comma, quote or carriage
    // return ends up quoted with its apostrophe inside. Leading spaces, tabs, the mark and
    // fullwidth signs do not hide a formula; a sign mid-text, a JSON number or plain signed
    // numeric text is left alone, while "-1e" and "-." are not numbers.
    const CellCase cases[] = {
        {"=1+1", "'=1+1"},
        {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
        {"+91 98765 43210", "'+91 98765 43210"},
        {"-5 days", "'-5 days"},
        {"+", "'+"},
        {"-", "'-"},
        {"   =1", "'   =1"},
        {"\xEF\xBB\xBF=1", "'\xEF\xBB\xBF=1"},
        {"\xEF\xBC\x9DSUM(A1)", "'\xEF\xBC\x9DSUM(A1)"},
        {"＋1+1", "'＋1+1"},
        {"－2+3", "'－2+3"},
        {"－5", "'－5"},
        {"＠SUM(A1:A2)", "'＠SUM(A1:A2)"},
        {"  ＋1", "'  ＋1"},
        {"\xEF\xBB\xBF＠x", "'\xEF\xBB\xBF＠x"},
        {"a＋1", "a＋1"},
        {"１＋１", "１＋１"},
        {"\t5", "'\t5"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1:A2)", "'@SUM(A1:A2)"},
        {"\t=1", "'\t=1"},
        {"\r=1", "\"'\r=1\""},
        {"=cmd|' /C calc'!A0,x", "\"'=cmd|' /C calc'!A0,x\""},
        {"a=1", "a=1"},
        {" =1", "' =1"},
        {-1500, "-1500"},
        {-2.5, "-2.5"},
        // Plain signed numbers and phone numbers are kept as they are.
        {"+918813008892", "+918813008892"},
        {"-5", "-5"},
        {"-2.5", "-2.5"},
        {"+12", "+12"},
        {"  -7", "  -7"},
        {"-1e5", "-1e5"},
        {"-1e", "'-1e"},
        {"-.", "'-."},
    };
    for (const CellCase& c : cases)
        EXPECT_EQ(cellOf(c.value), c.cell) << c.value.dump();
}

TEST(RecordsCsv, HeadersAreQuotedAndMadeInertLikeCells)
{
    // The header "=x" gets the same apostrophe and "a,b" the same quotes as a cell.
    EXPECT_EQ(recordsCsv({Json{{"=x", 1}, {"a,b", 2}}}), bom + "'=x,\"a,b\"\r\n1,2\r\n");
}

TEST(RecordsCsv, PaiseAreWrittenAsRupeesUnderAHeaderWithoutTheSuffix)
{
    // 45050 paise is 450.50; 12.9 is cut to 12 paise, 0.12; text and null pass through; the
    // 30-digit amount is not clamped but rounded to 17 significant digits; the smallest 64-bit
    // value is -92233720368547758.08.
    const std::vector<Json> rows = {Json::parse(R"({"rent_paise":45050,"deposit_paise":-5,"fine_paise":0})"),
                                    Json::parse(R"({"rent_paise":12.9,"deposit_paise":"n/a","fine_paise":null})"),
                                    Json::parse(R"({"rent_paise":123456789012345678901234567890})"),
                                    Json::parse(R"({"rent_paise":-9223372036854775808})")};
    EXPECT_EQ(recordsCsv(rows), bom
                                    + "rent,deposit,fine\r\n"
                                      "450.50,-0.05,0.00\r\n"
                                      "0.12,n/a,\r\n"
                                      "1234567890123456800000000000.00,,\r\n"
                                      "-92233720368547758.08,,\r\n");
}

TEST(RecordsCsv, AMoneyHeaderKeepsItsSuffixWhenTheBareNameIsTaken)
{
    // "total" is already a key, so total_paise keeps its suffix though its 300 becomes 3.00;
    // "_paise" keeps its header and its 7 as is.
    EXPECT_EQ(recordsCsv({Json::parse(R"({"total":3,"total_paise":300,"_paise":7})")}),
              bom + "total,total_paise,_paise\r\n3,3.00,7\r\n");
}

TEST(RecordsCsv, WholeNumbersBeyond64BitsAreWrittenWithoutAnExponent)
{
    // Past 17 significant digits a whole number is rounded and padded with zeros; a small fraction
    // keeps an exponent, written 1.5e-07.
    const CellCase cases[] = {
        {Json::parse("18446744073709551615"), "18446744073709551615"},
        {Json::parse("-9223372036854775808"), "-9223372036854775808"},
        {Json::parse("100000000000000000000"), "100000000000000000000"},
        {Json::parse("-123456789012345678901234567890"), "-123456789012345680000000000000"},
        {Json::parse("1.5e-7"), "1.5e-07"},
    };
    for (const CellCase& c : cases)
        EXPECT_EQ(cellOf(c.value), c.cell) << c.value.dump();
}

TEST(ReportCsv, FiguresComeFirstThenAnEmptyLineThenTheRows)
{
    // The figures form one header row and one value row, converted like a record.
    const Json figures = Json::parse(R"({"revenue_paise":150000,"rentals":12})");
    const std::vector<Json> rows = {Json::parse(R"({"week":"W1","revenue_paise":150000})")};
    EXPECT_EQ(reportCsv(figures, rows), bom + "revenue,rentals\r\n1500.00,12\r\n\r\nweek,revenue\r\nW1,1500.00\r\n");
    // Without rows there is no empty line; without figures the result equals recordsCsv, and with
    // neither only the mark is left.
    EXPECT_EQ(reportCsv(figures, {}), bom + "revenue,rentals\r\n1500.00,12\r\n");
    EXPECT_EQ(reportCsv(Json::object(), rows), recordsCsv(rows));
    EXPECT_EQ(reportCsv(Json(), {}), bom);
}

TEST(RecordsCsv, PythonsCsvModuleReadsBackWhatWasMeant)
{
    // Python's csv module must read each cell back as meant: the apostrophe shows, the quoted CRLF
    // stays in its cell, and the number -5 stays plain.
    const std::vector<Json> rows = {
        Json::parse(R"({"mobile":"+918813008892","due":"-5 days","note":"=1+1","rent_paise":45050})"),
        Json::parse(R"({"mobile":"say \"hi\", then\r\nbye","due":-5,"note":" @x","rent_paise":-250})"),
        Json::parse(R"({"mobile":"₹1,500.00","due":123456789012345678901234,"note":"\uFF1D1","rent_paise":null})"),
    };
    const std::vector<std::vector<std::string>> expected = {
        {"mobile", "due", "note", "rent"},
        {"+918813008892", "'-5 days", "'=1+1", "450.50"},
        {"say \"hi\", then\r\nbye", "-5", "' @x", "-2.50"},
        {"₹1,500.00", "123456789012345690000000",
         "'\xEF\xBC\x9D"
         "1",
         ""},
    };
    EXPECT_EQ(test::readCsvWithPython(recordsCsv(rows)), expected);
}

// A whole number too large for 64 bits, as the service reader holds it (the text of its digits):
// every digit reaches its cell, and under a money key it is paise like any other number.
TEST(RecordsCsv, EveryDigitOfAWholeNumberBeyond64BitsReachesItsCell)
{
    const std::vector<Json> rows = {parseServiceJson(
        R"({"due":123456789012345678901234,"rent_paise":123456789012345678901234,)"
        R"("fee_paise":-98765432109876543210,"min_paise":-9223372036854775808,"note":"5000","late_paise":"5000"})")};
    // The service reader holds the 24-digit number as a string of its digits.
    ASSERT_TRUE(rows.front().at("due").is_string());
    const std::vector<std::vector<std::string>> expected = {
        {"due", "rent", "fee", "min", "note", "late"},
        {"123456789012345678901234", "1234567890123456789012.34", "-987654321098765432.10", "-92233720368547758.08",
         "5000", "5000"},
    };
    EXPECT_EQ(test::readCsvWithPython(recordsCsv(rows)), expected);
    // The same row given as report figures yields the same value line.
    EXPECT_EQ(test::readCsvWithPython(reportCsv(rows.front(), {}))[1], expected[1]);
}

} // namespace
} // namespace kelbrook
