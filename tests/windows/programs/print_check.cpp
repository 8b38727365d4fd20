// Run under Wine by the Windows print check (check_windows_print.sh), with Wine's printers taken
// from a print server on loopback: an A4 office printer, an 80 mm receipt roll and a 50 x 25 mm
// label printer. The printers must be listed; then a receipt goes to the A4 printer and to the
// roll, and two machine labels to the label printer, each set up as before the print dialog (the
// paper first), the printer then picked, and printed by what the dialog's Print runs. The script reads back what each printer received.
// Exit status 0 when every printer was found and every job was painted.

#include "features/counter/handoff_receipt.h"
#include "features/labels/machine_labels.h"

#include <QApplication>
#include <QDate>
#include <QFont>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTime>

#include <cstdio>

namespace {

using namespace kelbrook;

bool receiptOn(const QString& printerName)
{
    HandoffReceipt receipt;
    receipt.rental = Json::parse(R"({"number":"RN-PN-1001","customer_name":"Suresh Joshi",
        "equipment_name":"Bosch GSB 550 Impact Drill","deposit_paise":300000})");
    receipt.shop = Json::parse(R"({"name":"Sharma Tools","gstin":"27ABCFS1234K1Z5","timezone":"Asia/Kolkata"})");
    receipt.at = QDateTime(QDate(2026, 12, 17), QTime(22, 46), QTimeZone::utc());
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPrinterName(printerName);
    printer.setDocName(receiptFileName(receipt));
    if (!printer.isValid())
        return false;
    printReceiptOn(receipt, printer);
    std::printf("%s: receipt on %.0f x %.0f mm\n", printerName.toUtf8().constData(),
                printer.pageLayout().fullRect(QPageLayout::Millimeter).width(),
                printer.pageLayout().fullRect(QPageLayout::Millimeter).height());
    return printer.printerState() != QPrinter::Error;
}

bool labelsOn(const QString& printerName)
{
    std::vector<MachineLabel> labels;
    labels.push_back({QStringLiteral("KR:1:EQ-PN-0001:2473"), QStringLiteral("EQ-PN-0001"), QStringLiteral("Drill")});
    labels.push_back({QStringLiteral("EQ-PN-0002"), QStringLiteral("EQ-PN-0002"), QStringLiteral("Hammer")});
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(labelPageLayout(LabelPaper::labelPrinter));
    printer.setPrinterName(printerName);
    printer.setDocName(QStringLiteral("Machine labels 50 x 25 mm.pdf"));
    if (!printer.isValid())
        return false;
    printLabelsOn(labels, LabelPaper::labelPrinter, printer);
    std::printf("%s: labels on %.0f x %.0f mm\n", printerName.toUtf8().constData(),
                printer.pageLayout().fullRect(QPageLayout::Millimeter).width(),
                printer.pageLayout().fullRect(QPageLayout::Millimeter).height());
    return printer.printerState() != QPrinter::Error;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList names = QPrinterInfo::availablePrinterNames();
    std::printf("font: %s\n", QApplication::font().family().toUtf8().constData());
    std::printf("printers: %s\n", names.join(QStringLiteral(", ")).toUtf8().constData());
    const std::optional<QString> missing = receiptPrinterMissing();
    std::printf("no-printer message: %s\n", missing ? missing->toUtf8().constData() : "none");
    for (const char* name : {"Office_A4", "Counter_Roll_80", "Label_50x25"}) {
        if (!names.contains(QLatin1String(name))) {
            std::printf("missing printer %s\n", name);
            return 1;
        }
        const QPrinterInfo info = QPrinterInfo::printerInfo(QLatin1String(name));
        QStringList sizes;
        for (const QPageSize& size : info.supportedPageSizes())
            sizes << QStringLiteral("%1 (%2)").arg(size.name(), size.key());
        std::printf("%s: paper %s; default %s\n", name, sizes.join(QStringLiteral(", ")).toUtf8().constData(),
                    info.defaultPageSize().name().toUtf8().constData());
    }
    const bool printed = receiptOn(QStringLiteral("Office_A4")) && receiptOn(QStringLiteral("Counter_Roll_80"))
                         && labelsOn(QStringLiteral("Label_50x25"));
    return printed && !missing ? 0 : 1;
}
