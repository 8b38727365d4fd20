/*
 * Tests ReportDetailScreen against a sandbox shop whose seed holds report details of many shapes.
 * The tests check which of the empty-state line, figure cards, record list and export bar appear,
 * and how figure values and labels are formatted. They also cover the CSV export's bytes and its
 * failures, how the suggested file name is cleaned, and numbers beyond 64 bits served by a
 * loopback server. The fixture signs in, shows a PageNavigator and keeps the database in a
 * temporary folder; open() pushes a screen and waits for the loading spinner to go.
 */
#include "core/api/service_envelope.h"
#include "core/json/json_object_list.h"
#include "core/panels/page_navigator.h"
#include "core/records/record_csv.h"
#include "core/session/gate_controller.h"
#include "core/sync/store_providers.h"
#include "core/theme/app_theme.h"
#include "features/records/record_card_delegate.h"
#include "features/records/record_list_view.h"
#include "features/reports/export_csv.h"
#include "features/reports/record_rows.h"
#include "features/reports/report_detail_screen.h"
#include "support/loopback_server.h"
#include "support/python_csv.h"
#include "support/run_task.h"
#include "support/ui/sandbox_container.h"
#include "support/ui/ui_driver.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace kelbrook {
namespace {

using test::control;

// The demo seed with report details of every shape on shop 1.
Json seedWithReports()
{
    // Each report_details entry is keyed by report code. The "revenue" report used below is not
    // added here, so it comes from the base seed.
    Json seed = test::SandboxShop::seed();
    Json& details = seed["shops"][0]["report_details"];
    details["nothing"] = Json::parse(R"({"figures":{},"rows":[]})");
    details["absent"] = Json::parse(R"({"note":"no figures, no rows"})");
    details["wrong-kinds"] = Json::parse(R"({"figures":[1,2],"rows":{"id":1}})");
    details["figures-only"] = Json::parse(R"({"figures":{"rental_count":3},"rows":[]})");
    details["non-objects"] = Json::parse(R"({"rows":[1,2]})");
    // Mixes figure kinds: a fractional count, positive and negative money, null, text, a bool, an
    // object, and a money-named key holding a string. The rows mix objects with a bare number.
    details["values"] = Json::parse(R"({"figures":{
        "rental_count":12.9, "deposit_paise":150000, "profit_paise":-250075, "last_reconciled":null,
        "status":"open", "ok":true, "split":{"a":1}, "late_fee_paise":"5000"},
        "rows":[{"id":1,"name":"Drill","rent_paise":45050}, 5, {"id":2,"name":"Saw, 2 m","note":"=1+1"}]})");
    return seed;
}

class ReportDetailTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Sign-in finishes before the navigator is shown or any screen is pushed.
        test::runTask(container->notifier(gateProvider)
                          .signIn(test::oneShopAccount, test::SandboxShop::password(test::oneShopAccount)));
        test::showWindow(navigator, {900, 800});
    }

    std::vector<Override> temporaryDatabase()
    {
        // The same temporary folder serves as both database folders.
        auto path = [dir = folder.path().toStdString()]() -> std::optional<std::string> { return dir; };
        return {databaseFoldersProvider.overrideWithValue(DatabaseFolders{path, path})};
    }

    // Opens the report and waits until its panel has left the spinner.
    ReportDetailScreen* open(const std::string& code)
    {
        auto* screen = new ReportDetailScreen(*container, code, QString::fromStdString(code));
        navigator.push(screen, QString::fromStdString(code));
        // The empty-state line and the lists are only in place once "loading" is gone, so tests
        // query controls after this.
        EXPECT_TRUE(test::waitUntil([&] { return !control(navigator, "loading").exists(); }));
        QCoreApplication::processEvents();
        return screen;
    }

    // folder and shop must stay declared before container, because members are initialised in
    // declaration order and container's initialiser uses both.
    QTemporaryDir folder;
    test::SandboxShop shop{seedWithReports()};
    std::unique_ptr<ProviderContainer> container =
        test::makeTestContainer(shop.baseUrl(), std::make_shared<ManualScheduler>(), temporaryDatabase());
    PageNavigator navigator;
};

TEST_F(ReportDetailTest, WhatAReportShowsFollowsItsShape)
{
    struct Case {
        const char* code;
        const char* emptyText; // the "empty_state" line, or nullptr for none
        QStringList figures;
        std::size_t rows;
    };
    // When neither a figures object nor a rows array is usable, the screen shows "Nothing here
    // yet.". When there are figures but no object rows, or the rows are all non-objects, it shows
    // "No rows in this report.".
    const Case cases[] = {
        {"nothing", "Nothing here yet.", {}, 0},
        {"absent", "Nothing here yet.", {}, 0},
        {"wrong-kinds", "Nothing here yet.", {}, 0},
        {"figures-only", "No rows in this report.", {"figure_rental_count"}, 0},
        {"non-objects", "No rows in this report.", {}, 0},
        {"revenue",
         nullptr,
         {"figure_rental_count", "figure_income_paise", "figure_late_fee_paise", "figure_average_days"},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        open(c.code);
        EXPECT_EQ(control(navigator, "empty_state").exists(), c.emptyText != nullptr);
        if (c.emptyText) {
            EXPECT_EQ(control(navigator, "empty_state").text(), c.emptyText);
        }
        EXPECT_EQ(test::keysWithPrefix(navigator, "figure_"), c.figures);
        auto* list = navigator.currentPage()->findChild<RecordListView*>();
        // No list at all counts as zero rows.
        EXPECT_EQ(list ? list->records().size() : 0u, c.rows);
        // The export bar appears only when there is something to export.
        EXPECT_EQ(control(navigator, "export_csv").exists(), c.rows > 0 || !c.figures.isEmpty());
        // Popping and processing events keeps the next case from finding controls on the old page.
        navigator.pop();
        QCoreApplication::processEvents();
    }
}

TEST_F(ReportDetailTest, FigureValuesAndLabels)
{
    ReportDetailScreen* screen = open("values");
    struct Case {
        const char* key;
        const char* text;
        bool negative;
    };
    // The 12.9 count shows as "12", cut rather than rounded. Money keys go from paise to rupees
    // with grouping: 150000 becomes ₹1,500.00. A negative amount is marked with the error kind,
    // null shows as empty, and a money-named key holding a string keeps its text.
    const Case cases[] = {
        {"figure_rental_count", "12", false},
        {"figure_deposit_paise", "₹1,500.00", false},
        {"figure_profit_paise", "-₹2,500.75", true},
        {"figure_last_reconciled", "", false},
        {"figure_status", "open", false},
        {"figure_ok", "true", false},
        {"figure_split", R"({"a":1})", false},
        {"figure_late_fee_paise", "5000", false},
    };
    QStringList keys;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        keys << c.key;
        const test::Control value = control(navigator, c.key);
        ASSERT_TRUE(value.exists());
        EXPECT_EQ(value.text(), QString::fromUtf8(c.text));
        EXPECT_EQ(value.widget()->property(AppTheme::kKind).toString() == "error", c.negative);
    }
    EXPECT_EQ(test::keysWithPrefix(navigator, "figure_"), keys); // in the service's order
    // Labels by fieldLabel, above each value.
    const QString card = control(navigator, "figure_deposit_paise").widget()->parentWidget()->accessibleName();
    EXPECT_EQ(card, "Deposit: ₹1,500.00");

    // Rows: the objects only, as record cards.
    auto* list = screen->findChild<RecordListView*>();
    ASSERT_NE(list, nullptr);
    // The bare 5 among the rows is not listed.
    ASSERT_EQ(list->records().size(), 2u);
    EXPECT_EQ(list->records()[0].title(), "Drill");
    EXPECT_EQ(list->records()[1].title(), "Saw, 2 m");
    EXPECT_FALSE(control(navigator, "empty_state").exists());
}

TEST_F(ReportDetailTest, ExportCsvWritesTheFiguresAndRowsToTheChosenFile)
{
    open("values");
    auto* bar = navigator.currentPage()->findChild<ExportCsvBar*>();
    ASSERT_NE(bar, nullptr);
    QTemporaryDir out;
    const QString path = out.filePath("values.csv");
    QString suggested;
    bar->setPathChooser([&](QWidget*, const QString& proposal) {
        suggested = proposal;
        return path;
    });
    control(navigator, "export_csv").click();
    EXPECT_TRUE(suggested.endsWith("/values.csv"));
    // The expected bytes start with a UTF-8 BOM and end lines with CRLF. A blank line separates
    // the figures from the rows, and the row columns are the union of keys. 45050 paise is written
    // as 450.50, the object is quoted with doubled quotes, and "=1+1" gets a leading apostrophe so
    // it is not read as a formula.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The figures first, then the rows; money in rupees.
    EXPECT_EQ(file.readAll().toStdString(), "\xEF\xBB\xBF"
                                            "rental_count,deposit,profit,last_reconciled,status,ok,split,late_fee\r\n"
                                            "12.9,1500.00,-2500.75,,open,true,\"{\"\"a\"\":1}\",5000\r\n"
                                            "\r\n"
                                            "id,name,rent,note\r\n"
                                            "1,Drill,450.50,\r\n"
                                            "2,\"Saw, 2 m\",,'=1+1\r\n");
    EXPECT_EQ(control(navigator, "export_status").text(), "Saved to " + path + ".");

    // A file that cannot be written says so and leaves nothing behind; no choice does nothing.
    const QString nowhere = out.filePath("missing/folder/values.csv");
    bar->setPathChooser([&](QWidget*, const QString&) { return nowhere; });
    control(navigator, "export_csv").click();
    EXPECT_EQ(control(navigator, "export_status").text(), "The file could not be written.");
    EXPECT_FALSE(QFile::exists(nowhere));
    // An empty path from the chooser means no choice, so the status from the failed write stays
    // unchanged.
    bar->setPathChooser([&](QWidget*, const QString&) { return QString(); });
    control(navigator, "export_csv").click();
    EXPECT_EQ(control(navigator, "export_status").text(), "The file could not be written.");
}

// The file offered for a report is named after the report's title, made safe: no folder, no
// hidden character, no device name, never empty.
TEST_F(ReportDetailTest, TheSuggestedFileIsTheTitleMadeSafe)
{
    // Slashes become "-", the invisible direction override is removed and leading dots are
    // stripped, so "..-..-.config-xgpj" ends as "-..-.config-xgpj". A device name like "CON" gets
    // "_" in front, and an empty title falls back to "export".
    const std::pair<const char*, const char*> cases[] = {
        {"Revenue by week", "Revenue by week.csv"},
        {"../../.config/x\u202Egpj", "-..-.config-xgpj.csv"},
        {"CON", "_CON.csv"},
        {"", "export.csv"},
    };
    for (const auto& [title, file] : cases) {
        SCOPED_TRACE(title);
        navigator.push(new ReportDetailScreen(*container, "values", QString::fromUtf8(title)), QStringLiteral("x"));
        ASSERT_TRUE(test::waitUntil([&] { return !control(navigator, "loading").exists(); }));
        auto* bar = navigator.currentPage()->findChild<ExportCsvBar*>();
        ASSERT_NE(bar, nullptr);
        QString suggested;
        bar->setPathChooser([&](QWidget*, const QString& proposal) {
            suggested = proposal;
            // Returning an empty path cancels, so nothing is written.
            return QString();
        });
        control(navigator, "export_csv").click();
        EXPECT_EQ(QFileInfo(suggested).fileName(), QString::fromUtf8(file));
        navigator.pop();
        QCoreApplication::processEvents();
    }
}

// A whole number too large for 64 bits reaches its CSV cell with every digit, through a record list
// (whose records keep the numbers' digits in their text) and through a report's screen (whose answer
// the service reader builds); under a money key it is rupees.
TEST(BigNumbersCsv, EveryDigitReachesItsCellThroughARecordListAndAReport)
{
    // Both numbers exceed 64 bits. Under amount_paise the point is moved two digits left in the
    // digit text, giving -1234567890123456789012.34, and the header drops "_paise".
    const std::string row = R"({"id":1,"units":98765432109876543210987,"amount_paise":-123456789012345678901234})";
    const std::vector<std::string> header = {"id", "units", "amount"};
    const std::vector<std::string> cells = {"1", "98765432109876543210987", "-1234567890123456789012.34"};

    // The first path goes from a list answer through records to CSV, with no network involved.
    const JsonObjectList list = readDataListText(R"({"data":[)" + row + "]}");
    EXPECT_EQ(test::readCsvWithPython(recordsCsv(rawOf(shopRecords(list)))),
              (std::vector<std::vector<std::string>>{header, cells}));

    test::LoopbackServer server;
    // The loopback server answers the report request with a figure beyond 64 bits and the same
    // row.
    server.respond({200, R"({"data":{"figures":{"count":123456789012345678901234},"rows":[)" + row + "]}}"});
    auto container = test::makeTestContainer(server.baseUrl());
    // Opens the gate directly with a ready login instead of signing in over the network.
    container->notifier(gateProvider).open(ShopLogin{"token-a", "refresh-a", "Priya", {{"1", "Sharma Tools"}}, {}});
    PageNavigator navigator;
    test::showWindow(navigator, {900, 800});
    navigator.push(new ReportDetailScreen(*container, "big", QStringLiteral("Big")), QStringLiteral("Big"));
    ASSERT_TRUE(test::waitForControl(navigator, "export_csv"));
    auto* bar = navigator.currentPage()->findChild<ExportCsvBar*>();
    ASSERT_NE(bar, nullptr);
    QTemporaryDir out;
    const QString path = out.filePath("big.csv");
    bar->setPathChooser([&](QWidget*, const QString&) { return path; });
    control(navigator, "export_csv").click();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(test::readCsvWithPython(file.readAll().toStdString()),
              (std::vector<std::vector<std::string>>{{"count"}, {"123456789012345678901234"}, {}, header, cells}));
}

// An amount beyond 64 bits in a report's object answer is a number: rupees on its row's card (cut to
// 64 bits, as a list's record shows it) and on its figure card, never a bare text of digits.
TEST(BigNumbersReport, AnAmountBeyondSixtyFourBitsIsRupeesOnItsRowAndItsFigure)
{
    const std::string paise = "123456789012345678901234567890";
    // This is the largest signed 64-bit value, 9223372036854775807 paise, shown as rupees with
    // two-digit grouping above the thousands. Both the figure and the row are expected to show it.
    const QString rupees = QStringLiteral("₹92,23,37,20,36,85,47,758.07");
    test::LoopbackServer server;
    server.respond({200, R"({"data":{"figures":{"total_paise":)" + paise + R"(},"rows":[{"name":"Drill","rent_paise":)"
                             + paise + "}]}}"});
    auto container = test::makeTestContainer(server.baseUrl());
    container->notifier(gateProvider).open(ShopLogin{"token-a", "refresh-a", "Priya", {{"1", "Sharma Tools"}}, {}});
    PageNavigator navigator;
    test::showWindow(navigator, {900, 800});
    navigator.push(new ReportDetailScreen(*container, "big", QStringLiteral("Big")), QStringLiteral("Big"));
    ASSERT_TRUE(test::waitForControl(navigator, "figure_total_paise"));
    EXPECT_EQ(control(navigator, "figure_total_paise").text(), rupees);
    auto* rows = navigator.currentPage()->findChild<RecordListView*>();
    ASSERT_NE(rows, nullptr);
    // The row with the non-object removed leaves exactly one record.
    ASSERT_EQ(rows->model()->rowCount(), 1);
    const QModelIndex row = rows->model()->index(0, 0);
    EXPECT_EQ(row.data(Qt::DisplayRole).toString(), QStringLiteral("Drill"));
    // The row's money amount appears as the card's subtitle, in rupees rather than bare digits.
    EXPECT_EQ(row.data(RecordCardDelegate::SubtitleRole).toString(), rupees);
}

} // namespace
} // namespace kelbrook
