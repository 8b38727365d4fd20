/*
 * Checks machine labels from end to end: machineLabels turns equipment records into labels with QR
 * text, saveLabelsPdf lays them out on A4 sheets or 50×25 mm label-printer pages, and each PDF is
 * read back with the pdfinfo, pdftoppm and zbarimg command-line tools for its page count, page
 * size and the QR texts a scanner would read. One test then types a scanned text into ScanScreen
 * to find the machine. Another drives LabelsButton on a RecordPage, so the labels follow the
 * page's current filter. All three tools must be available to run.
 */
#include "core/panels/page_navigator.h"
#include "features/labels/labels_button.h"
#include "features/labels/machine_labels.h"
#include "features/records/record_page.h"
#include "features/scan/scan_screen.h"
#include "support/ui/signed_in_shop.h"
#include "support/ui/ui_driver.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace kelbrook {
namespace {

using test::control;

// Waits up to 60 seconds. A timeout fails the test but still returns whatever standard output was
// read, and standard error is dropped.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The texts of every QR code on the PDF's pages, read from pictures of them as a scanner reads
// paper (pdftoppm at 300 dpi, then zbarimg), sorted.
QStringList scanPdf(const QString& pdf)
{
    // chopped(4) removes ".pdf". With -png, pdftoppm writes one image per page named after this
    // stem with a page-number suffix.
    const QString stem = pdf.chopped(4);
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"), pdf, stem});
    const QFileInfo info(pdf);
    QStringList pages;
    // Gathers those page images by matching the PDF's base name followed by "-*.png".
    for (const QString& name : QDir(info.absolutePath()).entryList({info.completeBaseName() + "-*.png"}, QDir::Files))
        pages << info.absoluteDir().filePath(name);
    EXPECT_FALSE(pages.isEmpty());
    QStringList codes;
    for (const QString& page : pages) {
        // --raw prints only the decoded data, one code per line, and -q suppresses the summary.
        const QString out = run(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), page});
        for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts))
            codes << line;
    }
    // Sorting makes the result independent of page order and label position.
    codes.sort();
    return codes;
}

// Returns the number after "Pages:" (six characters), or -1 when pdfinfo prints no such line.
int pageCount(const QString& pdf)
{
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    for (const QString& line : info.split(u'\n'))
        if (line.startsWith("Pages:"))
            return line.mid(6).trimmed().toInt();
    return -1;
}

// The size of the first page in millimetres (PDF sizes are whole points here: within 0.4 mm).
QSizeF pageMm(const QString& pdf)
{
    // Captures the width and height in points. One point is 1/72 inch and one inch is 25.4 mm, so
    // 595 pt gives about 209.9 mm and 842 pt about 297.0 mm, each within 0.4 of A4.
    const QRegularExpression size(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts"));
    const QRegularExpressionMatch m = size.match(run(QStringLiteral("pdfinfo"), {pdf}));
    EXPECT_TRUE(m.hasMatch());
    return {m.captured(1).toDouble() / 72 * 25.4, m.captured(2).toDouble() / 72 * 25.4};
}

// Converts raw JSON objects into records, the form machineLabels takes.
std::vector<ShopRecord> machines(const std::vector<Json>& objects)
{
    std::vector<ShopRecord> out;
    for (const Json& o : objects)
        out.push_back(ShopRecord::fromJson(o));
    return out;
}

TEST(MachineLabels, TheQrCodeHoldsTheQrTextElseTheCode)
{
    // Surrounding spaces in qr_text are trimmed. An empty or non-string qr_text falls back to the
    // code. A record with no code gives no label, so four records give three labels.
    const std::vector<MachineLabel> labels = machineLabels(machines({
        Json::parse(R"({"id":1,"code":"EQ-PN-0001","name":"Drill","qr_text":" KR:1:EQ-PN-0001:2473 "})"),
        Json::parse(R"({"id":2,"code":"EQ-PN-0002","name":"Hammer","qr_text":""})"),
        Json::parse(R"({"id":3,"name":"No code at all"})"),
        Json::parse(R"({"id":4,"code":"EQ-PN-0004","qr_text":42})"),
    }));
    ASSERT_EQ(labels.size(), 3);
    EXPECT_EQ(labels[0].qrText, "KR:1:EQ-PN-0001:2473");
    EXPECT_EQ(labels[0].code, "EQ-PN-0001");
    EXPECT_EQ(labels[0].name, "Drill");
    EXPECT_EQ(labels[1].qrText, "EQ-PN-0002");
    EXPECT_EQ(labels[2].qrText, "EQ-PN-0004");
    EXPECT_TRUE(qrCodesAvailable());
    // A QR encoder must be present and must give more than 20 modules across for a typical label
    // text.
    EXPECT_GT(qrModules("KR:1:EQ-PN-0001:2473").width, 20);
}

class LabelSheetTest : public ::testing::Test {
protected:
    test::SignedInShop shop;
    QTemporaryDir folder;
};

TEST_F(LabelSheetTest, AnA4SheetOf24LabelsScansBackToEveryMachinesText)
{
    std::vector<Json> objects = shop.list("/equipment");
    ASSERT_EQ(objects.size(), 22);
    // Two more, with Devanagari in the QR text, so that a sheet is full and one goes on to a second.
    objects.push_back(Json::parse(R"({"id":9001,"code":"EQ-PN-9001","name":"मिक्सर","qr_text":"KR:1:मिक्सर"})"));
    objects.push_back(Json::parse(R"({"id":9002,"code":"EQ-PN-9002","name":"Pump"})"));
    objects.push_back(Json::parse(R"({"id":9003,"code":"EQ-PN-9003","name":"Second sheet"})"));
    // The seed's 22 machines plus the added ones make 25 labels. At 24 to a sheet, the last goes
    // on to a second page. The added ones without qr_text are encoded by their code.
    const std::vector<MachineLabel> labels = machineLabels(machines(objects));
    const QString pdf = folder.filePath("sheet.pdf");
    // std::nullopt means the save reported no error.
    ASSERT_EQ(saveLabelsPdf(labels, LabelPaper::a4Sheet, pdf), std::nullopt);
    // Setting LABELS_KEEP copies the PDF out of the temporary folder so it can be looked at by
    // hand.
    if (qEnvironmentVariableIsSet("LABELS_KEEP"))
        QFile::copy(pdf, qEnvironmentVariable("LABELS_KEEP") + "/labels_a4.pdf");
    EXPECT_EQ(pageCount(pdf), 2);
    EXPECT_NEAR(pageMm(pdf).width(), 210, 0.4);
    EXPECT_NEAR(pageMm(pdf).height(), 297, 0.4);
    QStringList expected;
    for (const MachineLabel& l : labels)
        expected << l.qrText;
    expected.sort();
    // Reading back the Devanagari text checks that non-ASCII QR text survives encoding and
    // scanning.
    EXPECT_EQ(scanPdf(pdf), expected);
}

TEST_F(LabelSheetTest, ALabelPrinterGetsOne50By25LabelAPageAndTheScanPageFindsWhatItReads)
{
    const std::vector<MachineLabel> labels =
        machineLabels(machines({shop.list("/equipment").at(0), shop.list("/equipment").at(4)}));
    const QString pdf = folder.filePath("roll.pdf");
    ASSERT_EQ(saveLabelsPdf(labels, LabelPaper::labelPrinter, pdf), std::nullopt);
    if (qEnvironmentVariableIsSet("LABELS_KEEP"))
        QFile::copy(pdf, qEnvironmentVariable("LABELS_KEEP") + "/labels_50x25.pdf");
    // On the label printer each label gets its own page, so two labels give two pages.
    EXPECT_EQ(pageCount(pdf), 2);
    EXPECT_NEAR(pageMm(pdf).width(), 50, 0.4);
    EXPECT_NEAR(pageMm(pdf).height(), 25, 0.4);
    const QStringList read = scanPdf(pdf);
    // The first seeded machine's QR text is known. The second is taken from its label, and both
    // sides are sorted.
    ASSERT_EQ(read, (QStringList{"KR:1:EQ-PN-0001:2473", labels[1].qrText}));

    // The text read off the label, typed (or sent by a scanner) into the Scan page, finds the machine.
    PageNavigator navigator;
    // A plain widget serves as home so that the scan screen can be pushed over it.
    navigator.setHome(new QWidget);
    test::showWindow(navigator, {800, 800});
    QPointer<ScanScreen> scan = new ScanScreen(shop.container());
    navigator.push(scan, ScanScreen::title());
    control(navigator, "scan_query").type(read.front());
    control(navigator, "scan_query").press(Qt::Key_Return);
    // The regular expression keeps only numeric record keys, so controls such as "record_filter"
    // don't count as matches.
    ASSERT_TRUE(test::waitUntil([&] { return control(navigator, "record_2001").exists(); }));
    EXPECT_EQ(test::keysWithPrefix(navigator, "record_").filter(QRegularExpression("^record_\\d+$")),
              QStringList{"record_2001"});
}

TEST_F(LabelSheetTest, ThePagesButtonLabelsTheMachinesItsFilterKeeps)
{
    RecordPage page(shop.container(), "Equipment", "/equipment");
    QPointer<RecordPage> guarded(&page);
    // The callback runs when a menu action fires, so the labels follow the page's filter at that
    // moment and not when the button was made.
    auto* button = new LabelsButton([guarded] { return guarded->shownRecords(); });
    page.setTools(button);
    const QString pdf = folder.filePath("drills.pdf");
    QString suggested;
    // Replaces the file dialog. It records the suggested file name and returns the temporary path.
    button->setPathChooser([&](QWidget*, const QString& s) {
        suggested = s;
        return pdf;
    });
    test::showWindow(page, {1000, 700});
    ASSERT_TRUE(test::waitUntil([&] { return control(page, "record_2001").exists(); }));
    EXPECT_EQ(control(page, "equipment_labels").text(), "Print labels…");
    // Ctrl+F on the list brings up the filter field.
    control(page, "records").press(Qt::Key_F, Qt::ControlModifier);
    control(page, "record_filter").type("bosch");
    // The test waits until a machine that the filter rejects is gone before reading what is shown.
    ASSERT_TRUE(test::waitUntil([&] { return !control(page, "record_2002").exists(); }));
    const std::vector<ShopRecord> kept = page.shownRecords();
    ASSERT_EQ(kept.size(), 2); // the drill and the angle grinder

    auto* menu = button->findChild<QMenu*>("labels_menu");
    ASSERT_NE(menu, nullptr);
    QStringList keys;
    for (QAction* action : menu->actions())
        keys << action->objectName();
    // The menu offers print and PDF for each paper kind, A4 first.
    EXPECT_EQ(keys, (QStringList{"labels_a4_print", "labels_a4_pdf", "labels_printer_print", "labels_printer_pdf"}));
    menu->findChild<QAction*>("labels_a4_pdf")->trigger();
    EXPECT_TRUE(suggested.endsWith("Machine labels A4.pdf"));
    // The status gives the label count and the path in the platform's native separators.
    EXPECT_EQ(control(page, "labels_status").text(), "2 label(s) saved: " + QDir::toNativeSeparators(pdf));
    QStringList expected;
    for (const MachineLabel& l : machineLabels(kept))
        expected << l.qrText;
    expected.sort();
    EXPECT_EQ(scanPdf(pdf), expected);

    // A filter that keeps nothing prints nothing and says why.
    control(page, "record_filter").type("no such machine");
    ASSERT_TRUE(test::waitUntil([&] { return page.shownRecords().empty(); }));
    menu->findChild<QAction*>("labels_printer_pdf")->trigger();
    // With no labels, nothing is saved and the status gives the reason.
    EXPECT_EQ(control(page, "labels_status").text(), "No machine shown has a code to print.");
}

} // namespace
} // namespace kelbrook
