/*
 * Tests the Excel export: writeRecordsXlsx turns a report's figures and JSON object rows into a
 * workbook, and each test reads the file back through openpyxl in an external Python process.
 * readBack runs the reader script on the saved path and parses the JSON it prints, and cell()
 * picks one cell out of that JSON by sheet, row and column. The tests check typed cells and number
 * formats, the bold frozen header, a figures sheet ahead of the rows sheet with a cleaned sheet
 * name, failed writes, and the Excel button on ExportCsvBar.
 */
#include "features/reports/export_csv.h"
#include "features/reports/export_excel.h"
#include "support/ui/ui_driver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kelbrook {
namespace {

// Reads a workbook back with openpyxl, as a spreadsheet program would, into JSON: per sheet its
// frozen cell and its rows of cells, each with its type ("s", "n", "b", "d"), value, number format
// and boldness.
const char* const kReader = R"PY(
import json, sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
out = {"sheets": book.sheetnames}
for ws in book.worksheets:
    rows = []
    for row in ws.iter_rows():
        cells = []
        for c in row:
            v = c.value
            if hasattr(v, "isoformat"):
                v = v.isoformat()
            cells.append({"t": c.data_type, "v": v, "f": c.number_format, "bold": bool(c.font.b)})
        rows.append(cells)
    out[ws.title] = {"freeze": ws.freeze_panes, "rows": rows}
print(json.dumps(out, ensure_ascii=False))
)PY";

// Passes the workbook path as sys.argv[1] and waits up to 60 seconds. EXPECT rather than ASSERT
// lets a failed run still reach parsing, and the failure message carries the script's stderr.
Json readBack(const QString& path)
{
    QProcess python;
    // Debian's own Python, which has python3-openpyxl (a python3 earlier on PATH may not).
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kReader), path});
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return Json::parse(python.readAllStandardOutput().toStdString());
}

// Row 0 is the header row, so the first data row is row 1.
const Json& cell(const Json& book, const char* sheet, int row, int column)
{
    return book.at(sheet).at("rows").at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column));
}

class ExportExcelTest : public ::testing::Test {
protected:
    // A fresh folder for each test, removed with the fixture, so written files never meet across
    // tests.
    QTemporaryDir folder;
};

TEST_F(ExportExcelTest, EachCellKeepsItsTypeAndTheHeaderIsBoldAndFrozen)
{
    ASSERT_TRUE(excelExportAvailable());
    // The rows cover every case: text that looks numeric, a money key, date and timestamp strings,
    // a bool, formula-like text, a nested object and a null. The second row has a key the first
    // lacks, and the last entry is not an object.
    const std::vector<Json> rows = {
        Json::parse(R"({"number":"RN-PN-1001","customer":"सुरेश जोशी","mobile":"+917129135379","code":"0012",
                        "rent_paise":75050,"days":3,"starts_at":"2026-12-15","received_at":"2026-12-12T10:20:00Z",
                        "paid":true,"note":"=1+1","branch":{"id":101},"gone":null})"),
        Json::parse(R"({"number":"RN-PN-1002","rent_paise":-5,"big":12345678901234567890,"days":2.5})"),
        Json::parse("42"), // not an object: left out
    };
    const QString path = folder.filePath("Rentals.xlsx");
    ASSERT_EQ(writeRecordsXlsx(path, Json(), rows, "Rentals"), std::nullopt);
    const Json book = readBack(path);
    EXPECT_EQ(book["sheets"], Json::parse(R"(["Rentals"])"));
    EXPECT_EQ(book["Rentals"]["freeze"], "A2");
    const Json& header = book["Rentals"]["rows"][0];
    std::vector<std::string> names;
    for (const Json& h : header) {
        EXPECT_TRUE(h["bold"].get<bool>()) << h["v"];
        EXPECT_EQ(h["t"], "s");
        names.push_back(h["v"].get<std::string>());
    }
    // The columns are the first row's keys in order, followed by "big", which only the second row
    // has. "rent_paise" is headed "rent".
    EXPECT_EQ(names, (std::vector<std::string>{"number", "customer", "mobile", "code", "rent", "days", "starts_at",
                                               "received_at", "paid", "note", "branch", "gone", "big"}));
    // The bare 42 produces no row.
    EXPECT_EQ(book["Rentals"]["rows"].size(), 3); // the header and the two object rows

    struct Case {
        int row, column;
        const char* type;
        Json value;
        const char* format;
    };
    // A money key is converted from paise to rupees with a rupee format: 75050 becomes 750.5 and
    // -5 becomes -0.05. A date-only string becomes midnight of that day, and the timestamp keeps
    // its clock time without the zone.
    const Case cases[] = {
        {1, 0, "s", "RN-PN-1001", "General"},
        {1, 1, "s", "सुरेश जोशी", "General"},
        {1, 2, "s", "+917129135379", "General"}, // a mobile stays text
        {1, 3, "s", "0012", "General"},          // so does a code with leading zeros
        {1, 4, "n", 750.5, "\"₹\"#,##0.00;-\"₹\"#,##0.00"},
        {1, 5, "n", 3, "General"},
        {1, 6, "d", "2026-12-15T00:00:00", "dd/mm/yyyy"},
        {1, 7, "d", "2026-12-12T10:20:00", "dd/mm/yyyy hh:mm"},
        {1, 8, "b", true, "General"},
        {1, 9, "s", "=1+1", "General"}, // text, never a formula
        {1, 10, "s", "{\"id\":101}", "General"},
        {2, 4, "n", -0.05, "\"₹\"#,##0.00;-\"₹\"#,##0.00"},
        {2, 5, "n", 2.5, "General"},
        {2, 12, "s", "12345678901234567890", "General"}, // beyond what a double holds exactly
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column);
        const Json& got = cell(book, "Rentals", c.row, c.column);
        EXPECT_EQ(got["t"], c.type);
        EXPECT_EQ(got["v"], c.value);
        EXPECT_EQ(got["f"], c.format);
    }
    // Column 11 is "gone", whose value was null.
    EXPECT_TRUE(cell(book, "Rentals", 1, 11)["v"].is_null()); // null: an empty cell
}

TEST_F(ExportExcelTest, AReportsFiguresComeOnASheetBeforeItsRows)
{
    // The money figure is 250000 paise, so it should read 2500 rupees.
    const Json figures = Json::parse(R"({"rental_count":11,"collected_today_paise":250000})");
    const QString path = folder.filePath("Daily.xlsx");
    ASSERT_EQ(writeRecordsXlsx(path, figures, {Json::parse(R"({"number":"RN-1"})")}, "Daily [today]: a/b"),
              std::nullopt);
    const Json book = readBack(path);
    // Each of "[", "]", ":" and "/" in the sheet name becomes "-", so "]:" turns into "--".
    EXPECT_EQ(book["sheets"], Json::parse(R"(["Figures","Daily -today-- a-b"])"));
    // On the figures sheet, row 0 holds the names with "_paise" dropped and row 1 holds the
    // values.
    EXPECT_EQ(cell(book, "Figures", 0, 1)["v"], "collected_today");
    EXPECT_EQ(cell(book, "Figures", 1, 0)["v"], 11);
    EXPECT_EQ(cell(book, "Figures", 1, 1)["v"], 2500);
}

TEST_F(ExportExcelTest, AFileThatCannotBeWrittenIsSaidAndNothingIsLeft)
{
    // The parent folder does not exist, so the write must fail and leave no file.
    const QString path = folder.filePath("missing folder/Rentals.xlsx");
    EXPECT_EQ(writeRecordsXlsx(path, Json(), {Json::parse(R"({"a":1})")}, "Rentals"),
              QStringLiteral("The file could not be written."));
    EXPECT_FALSE(QFile::exists(path));
    // A folder in the way of the file is left as it was.
    ASSERT_TRUE(QDir(folder.path()).mkdir("taken.xlsx"));
    // An existing directory with the target's name still produces an error message and stays a
    // directory.
    EXPECT_TRUE(writeRecordsXlsx(folder.filePath("taken.xlsx"), Json(), {Json::parse(R"({"a":1})")}, "R").has_value());
    EXPECT_TRUE(QFileInfo(folder.filePath("taken.xlsx")).isDir());
}

TEST_F(ExportExcelTest, TheExportBarOffersExcelBesideCsv)
{
    ExportCsvBar bar({Json::parse(R"({"number":"RN-1","rent_paise":100})")}, "Ledger entries");
    QString suggested;
    const QString path = folder.filePath("chosen.xlsx");
    // Stands in for the save dialog: it records the suggested path and returns a fixed one.
    bar.setPathChooser([&](QWidget*, const QString& s) {
        suggested = s;
        return path;
    });
    test::showWindow(bar, {600, 80});
    ASSERT_TRUE(test::control(bar, "export_csv").exists());
    ASSERT_TRUE(test::control(bar, "export_excel").exists());
    EXPECT_EQ(test::control(bar, "export_excel").text(), "Export Excel");
    test::control(bar, "export_excel").click();
    EXPECT_TRUE(suggested.endsWith("Ledger entries.xlsx")) << suggested.toStdString();
    // The status shows the path with the platform's native separators.
    EXPECT_EQ(test::control(bar, "export_status").text(), "Saved to " + QDir::toNativeSeparators(path) + ".");
    const Json book = readBack(path);
    EXPECT_EQ(book["sheets"], Json::parse(R"(["Ledger entries"])"));
    // rent_paise 100 reads back as 1 rupee.
    EXPECT_EQ(cell(book, "Ledger entries", 1, 1)["v"], 1);
}

} // namespace
} // namespace kelbrook
