// The print path of the counter's screens against printers: check_print.sh starts a print server on
// loopback (ipp_printer.py: an A4 office printer, an 80 mm receipt roll and a 50 x 25 mm label
// printer) and points the CUPS client at it; this program prints from the real screens through the
// print dialog as a clerk does (pick the printer, Print) and reads back what each printer received.

#include "core/navigation/shop_destination.h"
#include "core/panels/page_navigator.h"
#include "core/panels/printer_paper.h"
#include "features/counter/handoff_screen.h"
#include "features/labels/machine_labels.h"
#include "features/shell/shell_pages.h"
#include "support/ui/signed_in_shop.h"
#include "support/ui/ui_driver.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace kelbrook {
namespace {

using test::control;

const QString officePrinter = QStringLiteral("Office_A4");
const QString rollPrinter = QStringLiteral("Counter_Roll_80");
const QString labelPrinter = QStringLiteral("Label_50x25");

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// One job as a printer received it: the printer, its attributes and the document it printed.
struct Job {
    QString printer;
    Json attributes;
    QString document;

    QString attribute(const char* name) const
    {
        const Json values = attributes.value(name, Json::array());
        return values.is_array() && !values.empty() && values[0].is_string()
                   ? QString::fromStdString(values[0].get<std::string>())
                   : QString();
    }
};

// The jobs received so far, oldest first.
std::vector<Job> receivedJobs()
{
    const QDir spool(qEnvironmentVariable("KELBROOK_PRINT_SPOOL"));
    QStringList names = spool.entryList({QStringLiteral("*.json")}, QDir::Files);
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.chopped(5).toInt() < b.chopped(5).toInt(); });
    std::vector<Job> jobs;
    for (const QString& name : names) {
        QFile file(spool.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const Json job = Json::parse(file.readAll().toStdString(), nullptr, false);
        if (!job.is_object() || !job.contains("documents") || job["documents"].empty())
            continue;
        jobs.push_back({QString::fromStdString(job.value("printer", std::string())), job.value("attributes", Json()),
                        spool.filePath(QString::fromStdString(job["documents"][0].value("file", std::string())))});
    }
    return jobs;
}

// Waits for the job after the `before` already received.
std::optional<Job> nextJob(size_t before)
{
    std::vector<Job> jobs;
    if (!test::waitUntil([&] { return (jobs = receivedJobs()).size() > before; }, std::chrono::seconds(30)))
        return std::nullopt;
    EXPECT_EQ(jobs.size(), before + 1) << "one print, one job";
    return jobs[before];
}

// The print dialog that `key` names, once it shows: the printer picked in its list, then Print.
// False when the dialog or the printer is not there.
bool printWith(QWidget& root, const char* key, const QString& printer)
{
    QPointer<QPrintDialog> dialog;
    if (!test::waitUntil(
            [&] { return (dialog = root.findChild<QPrintDialog*>(QLatin1String(key))) && dialog->isVisible(); }))
        return false;
    QComboBox* printers = nullptr;
    for (QComboBox* box : dialog->findChildren<QComboBox*>())
        if (box->findText(printer) >= 0)
            printers = box;
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    if (!printers || !buttons || !buttons->button(QDialogButtonBox::Ok))
        return false;
    printers->setCurrentIndex(printers->findText(printer));
    buttons->button(QDialogButtonBox::Ok)->click();
    return test::waitUntil([&] { return !dialog || !dialog->isVisible(); });
}

void cancel(QWidget& root, const char* key)
{
    QPointer<QPrintDialog> dialog;
    ASSERT_TRUE(test::waitUntil(
        [&] { return (dialog = root.findChild<QPrintDialog*>(QLatin1String(key))) && dialog->isVisible(); }));
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    buttons->button(QDialogButtonBox::Cancel)->click();
    ASSERT_TRUE(test::waitUntil([&] { return !dialog || !dialog->isVisible(); }));
}

struct PdfPages {
    int count = 0;
    QSizeF firstMm;
};

PdfPages pagesOf(const QString& pdf)
{
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    PdfPages pages;
    const QRegularExpressionMatch count = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(info);
    if (count.hasMatch())
        pages.count = count.captured(1).toInt();
    if (size.hasMatch())
        pages.firstMm = {size.captured(1).toDouble() / 72 * 25.4, size.captured(2).toDouble() / 72 * 25.4};
    return pages;
}

// The words of the document with the ones that reach past the page's edge, from pdftotext's boxes.
struct PdfWords {
    QString text;
    QStringList outside;
};

PdfWords wordsOf(const QString& pdf)
{
    const QString boxes = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    PdfWords words;
    double pageWidth = 0, pageHeight = 0;
    const QRegularExpression page(QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\""));
    const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([0-9.-]+)\" yMin=\"([0-9.-]+)\" xMax=\"([0-9.-]+)\" yMax=\"([0-9.-]+)\">([^<]*)</word>"));
    for (const QString& line : boxes.split(u'\n')) {
        if (const QRegularExpressionMatch m = page.match(line); m.hasMatch()) {
            pageWidth = m.captured(1).toDouble();
            pageHeight = m.captured(2).toDouble();
        }
        const QRegularExpressionMatch m = word.match(line);
        if (!m.hasMatch())
            continue;
        const QString text = m.captured(5).replace("&amp;", "&").replace("&apos;", "'").replace("&quot;", "\"");
        words.text += text + u' ';
        if (m.captured(1).toDouble() < 0 || m.captured(2).toDouble() < 0 || m.captured(3).toDouble() > pageWidth
            || m.captured(4).toDouble() > pageHeight)
            words.outside << text;
    }
    return words;
}

// The texts of every QR code on the document's pages, read from pictures of them (pdftoppm at
// 300 dpi, then zbarimg), sorted.
QStringList scanCodes(const QString& pdf)
{
    const QFileInfo info(pdf);
    const QString stem = info.absoluteDir().filePath(info.completeBaseName() + "-scan");
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"), pdf, stem});
    QStringList codes;
    for (const QString& name :
         info.absoluteDir().entryList({info.completeBaseName() + "-scan-*.png"}, QDir::Files, QDir::Name)) {
        const QString out = run(QStringLiteral("zbarimg"),
                                {QStringLiteral("--raw"), QStringLiteral("-q"), info.absoluteDir().filePath(name)});
        codes << out.split(u'\n', Qt::SkipEmptyParts);
    }
    codes.sort();
    return codes;
}

class RealPrinterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("CUPS_SERVER")) << "run through check_print.sh";
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("KELBROOK_PRINT_SPOOL")) << "run through check_print.sh";
        const QStringList names = QPrinterInfo::availablePrinterNames();
        for (const QString& name : {officePrinter, rollPrinter, labelPrinter})
            ASSERT_TRUE(names.contains(name)) << name.toStdString() << " not among " << names.join(", ").toStdString();
        navigator.setHome(new QWidget);
        test::showWindow(navigator, {1280, 900});
    }

    test::SignedInShop shop;
    PageNavigator navigator;
};

// The times the receipt may carry for a handoff made between `before` and now, as the shop's
// clock (India Standard Time) reads them.
QStringList istTimes(const QDateTime& before)
{
    const QTimeZone ist("Asia/Kolkata");
    const QString format = QStringLiteral("dd/MM/yyyy, hh:mm");
    return {before.toTimeZone(ist).toString(format), QDateTime::currentDateTime().toTimeZone(ist).toString(format)};
}

void pickReceiptPrint(QWidget& root)
{
    control(root, "handoff_receipt").click();
    auto* menu = root.findChild<QMenu*>(QStringLiteral("handoff_receipt_menu"));
    ASSERT_NE(menu, nullptr);
    menu->findChild<QAction*>(QStringLiteral("receipt_print"))->trigger();
    menu->close();
}

TEST_F(RealPrinterTest, AReceiptPrintsOnA4AndOnAnEightyMillimetreRollWithEveryLineOnThePaper)
{
    auto* screen = new HandoffScreen(shop.container(), true);
    navigator.push(screen, HandoffScreen::title(true));
    ASSERT_TRUE(test::waitUntil([&] { return control(navigator, "handoff_3001").exists(); }));
    const QDateTime before = QDateTime::currentDateTime();
    control(navigator, "handoff_3001").click();
    control(navigator, "agreement_accepted").click();
    control(navigator, "deposit_received").click();
    // A slow line to the shop: the receipt is offered before its name, address and time zone
    // ("/shop") are in. Print… pressed at once still prints them.
    SandboxFaults slow;
    slow.delayMs = 1000;
    shop.service().setFaults(slow);
    control(navigator, "rent_out_submit").click();
    ASSERT_TRUE(test::waitUntil([&] { return control(navigator, "handoff_receipt").exists(); }));
    const QStringList times = istTimes(before);

    // Cancelled: the printer gets nothing.
    const size_t start = receivedJobs().size();
    pickReceiptPrint(navigator);
    cancel(navigator, "receipt_print_dialog");
    shop.service().setFaults({});

    struct Case {
        QString printer;
        QString media;
        QSizeF pageMm;
    };
    const Case cases[] = {
        {officePrinter, QStringLiteral("A4"), {210, 297}},
        {rollPrinter, QStringLiteral("X80MMY200MM"), {80, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printer.toStdString());
        const size_t already = receivedJobs().size();
        EXPECT_EQ(already, start + (&c - cases)) << "a cancelled dialog printed";
        pickReceiptPrint(navigator);
        ASSERT_TRUE(printWith(navigator, "receipt_print_dialog", c.printer));
        const std::optional<Job> job = nextJob(already);
        ASSERT_TRUE(job.has_value());
        EXPECT_EQ(job->printer, c.printer);
        EXPECT_EQ(job->attribute("media"), c.media);
        const QString date = times.front().section(u',', 0, 0);
        EXPECT_EQ(job->attribute("job-name").toStdString(),
                  ("RN-PN-1001 " + QDate::fromString(date, "dd/MM/yyyy").toString(Qt::ISODate) + ".pdf").toStdString());
        ASSERT_TRUE(job->document.endsWith(".pdf")) << job->document.toStdString();

        const PdfPages pages = pagesOf(job->document);
        EXPECT_GE(pages.count, 1);
        EXPECT_NEAR(pages.firstMm.width(), c.pageMm.width(), 0.5);
        EXPECT_NEAR(pages.firstMm.height(), c.pageMm.height(), 0.5);
        const PdfWords words = wordsOf(job->document);
        for (const char* shown :
             {"Sharma", "GSTIN", "27ABCFS1234K1Z5", "RN-PN-1001", "Suresh", "Joshi", "Bosch", "Rented", "signature"})
            EXPECT_TRUE(words.text.contains(QString::fromUtf8(shown))) << shown << "\n" << words.text.toStdString();
        const bool timeShown = std::any_of(times.begin(), times.end(), [&](const QString& t) {
            return words.text.contains(date + ", " + t.section(u' ', 1));
        });
        EXPECT_TRUE(timeShown) << times.join(" or ").toStdString() << "\n" << words.text.toStdString();
        EXPECT_EQ(words.outside, QStringList()) << "cut at the paper's edge";
    }
}

// The paper a job goes on once its printer is picked: the wanted one where the printer takes it,
// else the paper already set when the printer takes that, else the printer's own.
TEST_F(RealPrinterTest, AJobGoesOnPaperThePickedPrinterTakes)
{
    const QPageLayout label = labelPageLayout(LabelPaper::labelPrinter);
    const QPageLayout a4(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                         QPageLayout::Millimeter);
    const QPageLayout a5(QPageSize(QPageSize::A5), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                         QPageLayout::Millimeter);
    struct Case {
        QString printer;
        QPageLayout set; // as the dialog left it
        QPageLayout wanted;
        QSizeF expectedMm;
    };
    const Case cases[] = {
        {officePrinter, a5, a5, {148, 210}},    // the clerk's A5, taken
        {rollPrinter, a4, a4, {80, 200}},       // A4 on a roll: the roll's own paper
        {labelPrinter, a4, label, {50, 25}},    // labels back on their paper
        {officePrinter, a4, label, {210, 297}}, // labels on a sheet printer that has no such paper
        {rollPrinter, label, label, {80, 200}}, // nor does the roll
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printer.toStdString() + " " + c.wanted.pageSize().name().toStdString());
        QPrinter printer(QPrinter::HighResolution);
        printer.setPrinterName(c.printer);
        printer.setPageLayout(c.set);
        usePrinterPaper(printer, c.wanted);
        const QSizeF page = printer.pageLayout().fullRect(QPageLayout::Millimeter).size();
        EXPECT_NEAR(page.width(), c.expectedMm.width(), 0.5);
        EXPECT_NEAR(page.height(), c.expectedMm.height(), 0.5);
    }
}

TEST_F(RealPrinterTest, TheEquipmentPagesLabelsPrintOnASheetAndOnALabelPrinterAndScanBack)
{
    QWidget* page = makeShopPage(shop.container(), ShopDestination::equipment);
    navigator.push(page, QStringLiteral("Equipment"));
    ASSERT_TRUE(test::waitUntil([&] { return control(navigator, "record_2001").exists(); }));
    QStringList expected;
    for (const MachineLabel& label : machineLabels([&] {
             std::vector<ShopRecord> records;
             for (const Json& o : shop.list("/equipment"))
                 records.push_back(ShopRecord::fromJson(o));
             return records;
         }()))
        expected << label.qrText;
    expected.sort();
    ASSERT_EQ(expected.size(), 22);

    struct Case {
        const char* action;
        QString printer;
        QString media;
        QSizeF pageMm;
        int pages;
    };
    const Case cases[] = {
        {"labels_a4_print", officePrinter, QStringLiteral("A4"), {210, 297}, 1},
        {"labels_printer_print", labelPrinter, QStringLiteral("w142h71"), {50, 25}, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        const size_t already = receivedJobs().size();
        control(navigator, "equipment_labels").click();
        auto* menu = navigator.findChild<QMenu*>(QStringLiteral("labels_menu"));
        ASSERT_NE(menu, nullptr);
        menu->findChild<QAction*>(QLatin1String(c.action))->trigger();
        menu->close();
        ASSERT_TRUE(printWith(navigator, "labels_print_dialog", c.printer));
        const std::optional<Job> job = nextJob(already);
        ASSERT_TRUE(job.has_value());
        EXPECT_EQ(job->printer, c.printer);
        EXPECT_EQ(job->attribute("media"), c.media);
        const PdfPages pages = pagesOf(job->document);
        EXPECT_EQ(pages.count, c.pages);
        EXPECT_NEAR(pages.firstMm.width(), c.pageMm.width(), 0.5);
        EXPECT_NEAR(pages.firstMm.height(), c.pageMm.height(), 0.5);
        EXPECT_EQ(scanCodes(job->document), expected);
        const PdfWords words = wordsOf(job->document);
        EXPECT_TRUE(words.text.contains("EQ-PN-0022")) << words.text.toStdString();
        EXPECT_EQ(words.outside, QStringList()) << "cut at the label's edge";
    }
}

} // namespace
} // namespace kelbrook
