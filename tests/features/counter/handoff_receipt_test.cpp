/*
 * Tests the receipt a counter hands over for a rental. `saveReceiptPdf` and `printReceipt` render
 * it, and the tests read it back with the `pdftotext` and `pdfinfo` tools to check its text, page
 * count and page size. They also check how `receiptFileName` makes a file name from the rental and
 * the shop's local day, how `shopTimeZone` finds a zone, how `unusedReceiptName` numbers a name
 * that is already taken, and what a failed save reports. Every receipt is built by `receiptOf`
 * from the shared `shop` fixture and one fixed moment, so each expected date and time depends on
 * that moment and the shop's zone.
 */
#include "features/counter/handoff_receipt.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace kelbrook {
namespace {

// The text of a PDF as pdftotext reads it back, and the number of its pages.
struct PdfText {
    QString text;
    int pages = 0;
};

// Runs `pdftotext` with `-layout` and `-` so the text goes to standard output with columns kept on
// their lines, then reads the page count from `pdfinfo`'s "Pages:" line. `mid(6)` skips that
// six-character label. If a tool cannot run, `waitForFinished` returns false, the test records a
// failure, and `pages` stays 0.
PdfText readPdf(const QString& path)
{
    PdfText pdf;
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    EXPECT_TRUE(text.waitForFinished(30000));
    pdf.text = QString::fromUtf8(text.readAllStandardOutput());
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {path});
    EXPECT_TRUE(info.waitForFinished(30000));
    for (const QString& line : QString::fromUtf8(info.readAllStandardOutput()).split('\n'))
        if (line.startsWith(QStringLiteral("Pages:")))
            pdf.pages = line.mid(6).trimmed().toInt();
    return pdf;
}

const Json shop =
    Json::parse(R"({"name":"Sharma Tools & Equipment Rentals","address":"Plot 14, Paud Road, Kothrud, Pune 411038",
                                  "gstin":"27ABCFS1234K1Z5","timezone":"Asia/Kolkata"})");

// Each receipt is stamped 14:05 UTC on 15 Dec 2026. The shop's zone is five and a half hours
// ahead, so the expected texts and file names show that evening and that date.
HandoffReceipt receiptOf(const char* rental, HandoffEvent event = HandoffEvent::rentedOut)
{
    HandoffReceipt receipt;
    receipt.rental = Json::parse(rental);
    receipt.shop = shop;
    receipt.event = event;
    receipt.at = QDateTime(QDate(2026, 12, 15), QTime(14, 5), QTimeZone::utc()); // 19:35 in Pune
    receipt.staffName = "Priya Kulkarni";
    return receipt;
}

// A case passes when every text in `shown` is found and no text in `absent` is found.
struct Case {
    const char* name;
    HandoffReceipt receipt;
    QStringList shown;
    QStringList absent;
};

TEST(HandoffReceipt, OnePageTellsWhatTheRecordHolds)
{
    // The name has 130 characters and cannot fit on one line. It is expected whole once the PDF's
    // text is compared with its spaces and line breaks removed.
    const QString longName = "Shri " + QString(120, 'a') + " Joshi";
    HandoffReceipt full =
        receiptOf(R"({"number":"RN-PN-1001","customer":{"full_name":"Suresh Joshi","mobile":"+917129135379"},
        "equipment":{"name":"Bosch GSB 550 Impact Drill","code":"EQ-PN-0001"},"rent_paise":75000,"deposit_paise":300000})");
    full.condition = "FAIR";
    full.agreementAccepted = true;
    full.depositReceived = true;
    HandoffReceipt accepted =
        receiptOf(R"({"number":"RN-3","customer_name":"Meera Iyer","equipment_name":"Mixer","late_fee_paise":20000})",
                  HandoffEvent::acceptedBack);
    accepted.condition = "DAMAGED";
    HandoffReceipt noShop = receiptOf(R"({"number":"RN-5","status":"RETURN_REQUESTED"})", HandoffEvent::returnStarted);
    // With no shop record, the shop's name, address and GSTIN must all be missing from the
    // receipt.
    noShop.shop = Json();
    const Case cases[] = {
        {"full rent-out",
         full,
         {"Sharma Tools & Equipment Rentals",
          "Plot 14, Paud Road, Kothrud, Pune 411038",
          "GSTIN 27ABCFS1234K1Z5",
          "Rental receipt",
          "RN-PN-1001",
          "Suresh Joshi",
          "+917129135379",
          "Bosch GSB 550 Impact Drill",
          "EQ-PN-0001",
          "Rented out",
          "15/12/2026, 19:35",
          "Fair",
          "Agreement accepted",
          "Deposit received",
          "Rent",
          "₹750.00",
          "Deposit",
          "₹3,000.00",
          "Priya Kulkarni",
          "Customer's signature",
          "Staff signature"},
         {"Return started", "Accepted back"}},
        {"flat names, accepted back",
         accepted,
         {"RN-3", "Meera Iyer", "Mixer", "Accepted back", "Damaged", "Late Fee", "₹200.00"},
         {"Agreement accepted", "Deposit received", "Rent ", "Machine code"}},
        {"missing customer and machine, no shop",
         noShop,
         {"RN-5", "Return started", "15/12/2026", "Customer's signature"}, // in local time
         {"Customer  ", "Mobile", "Machine", "GSTIN", "Sharma", "₹", "Condition"}},
        {"long names",
         receiptOf(("{\"number\":\"RN-9\",\"customer\":{\"name\":\"" + longName.toStdString() + "\"}}").c_str()),
         {"RN-9", "Shri" + QString(120, 'a') + "Joshi"}, // wrapped, whole (compared without spaces)
         {}},
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case writes the same path, so each save replaces the file the previous case wrote.
        const QString path = folder.filePath(QStringLiteral("receipt.pdf"));
        ASSERT_EQ(saveReceiptPdf(c.receipt, path), std::nullopt);
        const PdfText pdf = readPdf(path);
        // Setting `RECEIPT_KEEP` to a folder keeps each case's PDF there under the case's name.
        // `QFile::copy` leaves a file that already exists unchanged.
        if (qEnvironmentVariableIsSet("RECEIPT_KEEP"))
            QFile::copy(path, qEnvironmentVariable("RECEIPT_KEEP") + "/" + c.name + ".pdf");
        EXPECT_EQ(pdf.pages, 1);
        QString compact = pdf.text;
        // A text broken across lines or columns still matches once all whitespace is removed.
        // Absent texts are checked only against the laid-out text. That is why "Rent " keeps its
        // trailing space and "Customer  " its two spaces: without them they would match "Rental
        // receipt", "Rented out" or "Customer's signature".
        compact.remove(QRegularExpression(QStringLiteral("\\s")));
        for (const QString& text : c.shown)
            EXPECT_TRUE(pdf.text.contains(text) || compact.contains(text)) << text.toStdString() << "\n"
                                                                           << pdf.text.toStdString();
        for (const QString& text : c.absent)
            EXPECT_FALSE(pdf.text.contains(text)) << text.toStdString() << "\n" << pdf.text.toStdString();
    }
}

TEST(HandoffReceipt, TheFileNameIsTheRentalAndTheShopsDayWithNoPathInIt)
{
    struct Name {
        std::string rental;
        QString file;
    };
    // Traced from the expected names: path and reserved characters become '-', and control and
    // invisible characters are dropped. Leading dots are removed, so "../..\x:y*?<>|"\n" becomes
    // "-..-x-y------". A number left empty falls back to "Receipt", and a long one is cut to 120
    // characters. A rental without a number uses its id.
    const Name names[] = {
        {R"({"number":"RN-PN-1001"})", "RN-PN-1001 2026-12-15.pdf"},
        {R"({"number":"../..\\x:y*?<>|\"\n"})", "-..-x-y------ 2026-12-15.pdf"},
        {R"({"number":"RN-7\u202efdp.exe\u007f"})", "RN-7fdp.exe 2026-12-15.pdf"},
        {R"({"number":".hidden"})", "hidden 2026-12-15.pdf"},
        {R"({"number":"\u202e\u200b"})", "Receipt 2026-12-15.pdf"},
        {R"({"number":"NUL"})", "NUL 2026-12-15.pdf"},
        {"{\"number\":\"" + std::string(300, '7') + "\"}", QString(120, '7') + " 2026-12-15.pdf"},
        {R"({"id":3001})", "3001 2026-12-15.pdf"},
        {R"({})", "Receipt 2026-12-15.pdf"},
    };
    for (const Name& n : names) {
        const HandoffReceipt receipt = receiptOf(n.rental.c_str());
        EXPECT_EQ(receiptFileName(receipt), n.file) << n.rental;
    }
    // The shop's day, not the machine's: 20:00 UTC is already the 16th in Pune.
    HandoffReceipt late = receiptOf(R"({"number":"RN-1"})");
    late.at = QDateTime(QDate(2026, 12, 15), QTime(20, 0), QTimeZone::utc());
    EXPECT_EQ(receiptFileName(late), "RN-1 2026-12-16.pdf");
}

TEST(HandoffReceipt, TheShopsZoneIsFoundByItsCurrentOrItsEarlierName)
{
    // At this moment Kolkata is +5:30 (19800 s), Kathmandu is +5:45 (20700 s) and Kyiv is +2:00
    // (7200 s). An empty id and an unknown id give no zone.
    const QDateTime at(QDate(2026, 12, 17), QTime(22, 46), QTimeZone::utc());
    struct Zone {
        const char* id;
        std::optional<int> offset; // seconds east of UTC at that moment; none: not a zone
    };
    const Zone zones[] = {
        {"Asia/Kolkata", 19800}, {"Asia/Kathmandu", 20700},      {"Europe/Kyiv", 7200}, {"UTC", 0},
        {"", std::nullopt},      {"Mars/Olympus", std::nullopt},
    };
    for (const Zone& z : zones) {
        const std::optional<QTimeZone> zone = shopTimeZone(z.id);
        // This is an ASSERT, so a case whose zone is unexpectedly missing stops before `*z.offset`
        // or `zone->` is used.
        ASSERT_EQ(zone.has_value(), z.offset.has_value()) << z.id;
        if (zone) {
            EXPECT_EQ(zone->offsetFromUtc(at), *z.offset) << z.id;
        }
    }

    // Handed over at 22:46 UTC: 04:16 on the next day at the shop, in the text and the file name.
    HandoffReceipt late = receiptOf(R"({"number":"RN-1"})");
    late.at = at;
    EXPECT_TRUE(receiptHtml(late).contains("18/12/2026, 04:16"));
    EXPECT_EQ(receiptFileName(late), "RN-1 2026-12-18.pdf");
}

TEST(HandoffReceipt, TheNameOfferedNeverPointsAtAnEarlierReceipt)
{
    QTemporaryDir folder;
    const QDir dir(folder.path());
    // An ASSERT inside this lambda ends only the lambda, not the test.
    auto touch = [&](const char* name) {
        QFile file(dir.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    const QString name = QStringLiteral("RN-PN-1001 2026-12-16.pdf");
    // A free name is returned unchanged. When it is taken, " (2)" goes before ".pdf", and the
    // number counts up past each copy that exists. A different rental's name is not affected.
    EXPECT_EQ(unusedReceiptName(dir, name), name);
    touch("RN-PN-1001 2026-12-16.pdf"); // the rent-out's receipt
    EXPECT_EQ(unusedReceiptName(dir, name), "RN-PN-1001 2026-12-16 (2).pdf");
    touch("RN-PN-1001 2026-12-16 (2).pdf");
    EXPECT_EQ(unusedReceiptName(dir, name), "RN-PN-1001 2026-12-16 (3).pdf");
    EXPECT_EQ(unusedReceiptName(dir, QStringLiteral("RN-PN-1002 2026-12-16.pdf")), "RN-PN-1002 2026-12-16.pdf");
}

TEST(HandoffReceipt, AFolderThatCannotBeWrittenGivesALineAndLeavesNoFile)
{
    QTemporaryDir folder;
    // The "missing" subfolder is never created, so the save must fail, report a message with the
    // fixed prefix, and leave no file at the path.
    const QString path = folder.filePath(QStringLiteral("missing/receipt.pdf"));
    const std::optional<QString> failure = saveReceiptPdf(receiptOf(R"({"number":"RN-1"})"), path);
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->startsWith("The receipt could not be saved: ")) << failure->toStdString();
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace
} // namespace kelbrook

namespace kelbrook {
namespace {

// "226.77 x 419.53 pts" as millimetres, rounded.
QSizeF pageMm(const QString& path)
{
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {path});
    EXPECT_TRUE(info.waitForFinished(30000));
    const QRegularExpression size(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts"));
    const QRegularExpressionMatch m = size.match(QString::fromUtf8(info.readAllStandardOutput()));
    EXPECT_TRUE(m.hasMatch());
    // Points are converted to millimetres (1 pt = 25.4/72 mm) and rounded to 0.1 mm. For example,
    // 226.77 pts gives 79.999 mm, which rounds to 80.0.
    return {qRound(m.captured(1).toDouble() / 72 * 25.4 * 10) / 10.0,
            qRound(m.captured(2).toDouble() / 72 * 25.4 * 10) / 10.0};
}

// Whether a line of the PDF's text holds both texts.
bool onOneLine(const QString& text, const QString& a, const QString& b)
{
    // This works only because `-layout` keeps text printed side by side on the same output line.
    for (const QString& line : text.split(u'\n'))
        if (line.contains(a) && line.contains(b))
            return true;
    return false;
}

TEST(ThermalReceipt, EachPaperGetsItsPageAndTheRollTheNarrowLayoutWithTheSameContent)
{
    const HandoffReceipt receipt =
        receiptOf(R"({"number":"RN-PN-1001","customer":{"full_name":"Suresh Joshi","mobile":"+917129135379"},
                      "equipment":{"name":"Bosch GSB 550 Impact Drill","code":"EQ-PN-0001"},
                      "rent_paise":75000,"deposit_paise":300000})");
    QTemporaryDir folder;
    struct Paper {
        ReceiptPaper paper;
        const char* name;
        double width;
        bool narrow;
    };
    // A4 and A5 are sheets and keep the two signatures side by side. Only the 80 mm roll gets the
    // narrow layout with one signature under the other.
    const Paper papers[] = {{ReceiptPaper::a4, "a4", 210, false},
                            {ReceiptPaper::a5, "a5", 148, false},
                            {ReceiptPaper::roll80, "roll80", 80, true}};
    for (const Paper& p : papers) {
        SCOPED_TRACE(p.name);
        const QString path = folder.filePath(QString::fromLatin1(p.name) + ".pdf");
        ASSERT_EQ(saveReceiptPdf(receipt, path, p.paper), std::nullopt);
        if (qEnvironmentVariableIsSet("RECEIPT_KEEP"))
            QFile::copy(path, qEnvironmentVariable("RECEIPT_KEEP") + "/" + p.name + ".pdf");
        const QSizeF size = pageMm(path);
        // The 0.2 mm tolerance covers the rounding in `pageMm`.
        EXPECT_NEAR(size.width(), p.width, 0.2);
        const PdfText pdf = readPdf(path);
        EXPECT_EQ(pdf.pages, 1);
        QString compact = pdf.text;
        compact.remove(QRegularExpression(QStringLiteral("\\s")));
        for (const char* shown : {"SharmaTools&EquipmentRentals", "Rentalreceipt", "RN-PN-1001", "SureshJoshi",
                                  "+917129135379", "BoschGSB550ImpactDrill", "EQ-PN-0001", "₹750.00", "₹3,000.00",
                                  "PriyaKulkarni", "Customer'ssignature", "Staffsignature"})
            EXPECT_TRUE(compact.contains(QString::fromUtf8(shown))) << shown << "\n" << pdf.text.toStdString();
        // Side by side on a sheet; one under the other on a roll.
        EXPECT_EQ(onOneLine(pdf.text, "Customer's signature", "Staff signature"), !p.narrow) << pdf.text.toStdString();
        if (p.narrow) {
            // The roll's page must be at least 100 mm long and shorter than an A4 sheet's 297 mm.
            EXPECT_GE(size.height(), 100);
            EXPECT_LT(size.height(), 297);
        }
    }
}

TEST(ThermalReceipt, APrinterWithANarrowPageGetsTheNarrowLayoutOverAsManyPagesAsItNeeds)
{
    const HandoffReceipt receipt = receiptOf(R"({"number":"RN-PN-1001","customer":{"full_name":"Suresh Joshi"}})");
    QTemporaryDir folder;
    const QString path = folder.filePath("58mm.pdf");
    {
        // The page is 58 mm wide and only 50 mm tall with 3 mm margins, so the narrow layout has
        // to run over at least two pages. The writer lives inside its own block so it is
        // destroyed, and the file finished, before `pdftotext` reads it.
        QPdfWriter writer(path);
        writer.setPageLayout(
            QPageLayout(QPageSize(QSizeF(58, 50), QPageSize::Millimeter, "58 mm", QPageSize::ExactMatch),
                        QPageLayout::Portrait, QMarginsF(3, 3, 3, 3), QPageLayout::Millimeter));
        printReceipt(receipt, writer);
    }
    const PdfText pdf = readPdf(path);
    EXPECT_GE(pdf.pages, 2);
    EXPECT_FALSE(onOneLine(pdf.text, "Customer's signature", "Staff signature"));
    QString compact = pdf.text;
    compact.remove(QRegularExpression(QStringLiteral("\\s")));
    EXPECT_TRUE(compact.contains("SharmaTools&EquipmentRentals"));
    EXPECT_TRUE(compact.contains("Staffsignature"));
}

} // namespace
} // namespace kelbrook
