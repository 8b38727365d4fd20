/*
 * Builds a rental handoff receipt as HTML from the rental's and the shop's JSON, then prints it or
 * writes it as a PDF. receiptHtml assembles the page row by row through addRow, which drops rows
 * with empty values. layOut loads that HTML into a QTextDocument sized for the paint device, and
 * printReceipt draws it, splitting it across pages only in the narrow layout. saveReceiptPdf picks
 * an A4, A5 or roll page; the roll page's height comes from laying the receipt out once on a probe
 * writer. The time on the receipt and the date in its file name both come from shopTime, which
 * uses the shop's own zone when it can.
 */
#include "features/counter/handoff_receipt.h"

#include "core/panels/printer_paper.h"
#include "core/records/rental_parties.h"
#include "core/text/file_name.h"
#include "core/text/qt_text.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>
#include <QTextDocument>
#include <QTimeZone>

#include <memory>
#include <utility>
#include <vector>

namespace kelbrook {

namespace {

// Translations are looked up under the fixed context "HandoffReceipt", so every string in this
// file shares one context in the translation files.
QString tr(const char* text) { return QCoreApplication::translate("HandoffReceipt", text); }

// Gives an empty string when object is not an object, the key is missing, or its value is not a
// string, so a numeric "name" prints nothing.
std::string textOf(const Json& object, const char* key)
{
    if (!object.is_object())
        return {};
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The moment in the shop's own time zone when "/shop" names a valid one, else in local time.
QDateTime shopTime(const HandoffReceipt& receipt)
{
    // An empty, unknown or missing "timezone" falls back to the machine's local time.
    if (const std::optional<QTimeZone> zone = shopTimeZone(textOf(receipt.shop, "timezone")))
        return receipt.at.toTimeZone(*zone);
    return receipt.at.toLocalTime();
}

// Zones renamed in the IANA database that Qt's own table of Windows zones (used where Qt has no
// ICU) lists only under their earlier names.
const std::pair<const char*, const char*> earlierZoneNames[] = {
    {"Asia/Kolkata", "Asia/Calcutta"},       {"Asia/Kathmandu", "Asia/Katmandu"},
    {"Asia/Yangon", "Asia/Rangoon"},         {"Asia/Ho_Chi_Minh", "Asia/Saigon"},
    {"Europe/Kyiv", "Europe/Kiev"},          {"Atlantic/Faroe", "Atlantic/Faeroe"},
    {"America/Nuuk", "America/Godthab"},     {"America/Indiana/Indianapolis", "America/Indianapolis"},
    {"Pacific/Chuuk", "Pacific/Truk"},       {"Pacific/Pohnpei", "Pacific/Ponape"},
    {"Pacific/Kanton", "Pacific/Enderbury"},
};

// Matching is exact and case-sensitive: "NEW" gives the translated "New", but "new" or an unknown
// code is shown as given.
QString conditionText(const std::string& code)
{
    static const std::pair<const char*, const char*> labels[] = {
        {"NEW", "New"}, {"GOOD", "Good"}, {"FAIR", "Fair"}, {"WORN", "Worn"}, {"DAMAGED", "Damaged"}};
    for (const auto& [c, label] : labels)
        if (code == c)
            return tr(label);
    return toQString(code);
}

QString yesNo(bool yes) { return yes ? tr("Yes") : tr("No"); }

// One labelled row; nothing for an empty value.
void addRow(QString& html, const QString& label, const QString& value)
{
    // A value of only spaces also drops the row. Both cells are escaped, so text from the records
    // cannot add markup.
    if (value.trimmed().isEmpty())
        return;
    html += QStringLiteral("<tr><td class=\"label\">%1</td><td width=\"12\"></td><td>%2</td></tr>")
                .arg(label.toHtmlEscaped(), value.toHtmlEscaped());
}

// The amounts the rental holds: each "_paise" key's label and rupees.
std::vector<std::pair<QString, QString>> amountRows(const Json& rental)
{
    std::vector<std::pair<QString, QString>> rows;
    if (!rental.is_object())
        return rows;
    // Each member is wrapped alone in an object, so labelledAmounts judges one key at a time. A
    // non-empty result marks it as an amount, and rows follow the rental object's member order.
    for (auto it = rental.begin(); it != rental.end(); ++it) {
        const Json single = Json::object({{it.key(), it.value()}});
        const std::string labelled = labelledAmounts(single);
        if (labelled.empty())
            continue;
        const std::string label = fieldLabel(it.key());
        // The amount is whatever follows the label and one more character, so labelledAmounts'
        // text has to begin with the same label that fieldLabel returns.
        rows.emplace_back(toQString(label), toQString(labelled.substr(label.size() + 1)));
    }
    return rows;
}

} // namespace

// An empty id gives no zone. The id is tried directly first, and the earlier name only when the
// current one is unknown: "Europe/Kyiv" on a system that knows only "Europe/Kiev" gives the Kiev
// zone.
std::optional<QTimeZone> shopTimeZone(const std::string& ianaId)
{
    const QByteArray id = QByteArray::fromStdString(ianaId);
    if (id.isEmpty())
        return std::nullopt;
    if (QTimeZone::isTimeZoneIdAvailable(id))
        return QTimeZone(id);
    for (const auto& [current, earlier] : earlierZoneNames)
        if (id == current && QTimeZone::isTimeZoneIdAvailable(earlier))
            return QTimeZone(earlier);
    return std::nullopt;
}

QString handoffEventText(HandoffEvent event)
{
    switch (event) {
    case HandoffEvent::rentedOut:
        return tr("Rented out");
    case HandoffEvent::returnStarted:
        return tr("Return started");
    case HandoffEvent::acceptedBack:
        return tr("Accepted back");
    }
    // Reached only for a value outside the three enumerators, which gives an empty label and so,
    // through addRow, no time row.
    return {};
}

QString receiptHtml(const HandoffReceipt& receipt, bool narrow)
{
    const RentalParties parties = rentalParties(receipt.rental);
    // The two style sheets differ only in heading sizes. The table's cell padding, set below, also
    // shrinks from 4 to 2 on the narrow page.
    QString html = narrow
                       ? QStringLiteral("<html><head><style>"
                                        "h1 { font-size: 12pt; margin: 0; } h2 { font-size: 10pt; margin-top: 8pt; }"
                                        "td.label { color: #444444; }"
                                        "</style></head><body>")
                       : QStringLiteral("<html><head><style>"
                                        "h1 { font-size: 18pt; margin: 0; } h2 { font-size: 14pt; margin-top: 18pt; }"
                                        "td.label { color: #444444; }"
                                        "</style></head><body>");
    const std::string shopName = textOf(receipt.shop, "name");
    if (!shopName.empty())
        html += QStringLiteral("<h1>%1</h1>").arg(toQString(shopName).toHtmlEscaped());
    for (const char* key : {"address", "gstin"}) {
        const std::string value = textOf(receipt.shop, key);
        if (value.empty())
            continue;
        // Only the GSTIN line gets a translated prefix; a missing address or GSTIN simply leaves
        // no line.
        const QString line = key == std::string("gstin") ? tr("GSTIN ") + toQString(value) : toQString(value);
        html += QStringLiteral("<p style=\"margin: 2pt 0\">%1</p>").arg(line.toHtmlEscaped());
    }
    html += QStringLiteral("<h2>%1</h2><table cellspacing=\"0\" cellpadding=\"%2\">")
                .arg(tr("Rental receipt").toHtmlEscaped())
                .arg(narrow ? 2 : 4);
    addRow(html, tr("Rental number"), toQString(parties.number));
    addRow(html, tr("Customer"), toQString(parties.customer));
    addRow(html, tr("Mobile"), toQString(parties.mobile));
    addRow(html, tr("Machine"), toQString(parties.machine));
    addRow(html, tr("Machine code"), toQString(parties.machineCode));
    // The row's label is the event itself, such as "Rented out", and its value is the handoff
    // moment in shop time, in the form dd/MM/yyyy, hh:mm.
    addRow(html, handoffEventText(receipt.event), shopTime(receipt).toString(QStringLiteral("dd/MM/yyyy, hh:mm")));
    if (receipt.condition)
        addRow(html, tr("Condition"), conditionText(*receipt.condition));
    // The agreement and deposit rows appear only on a rent-out, and they show "No" rather than
    // being dropped when false.
    if (receipt.event == HandoffEvent::rentedOut) {
        addRow(html, tr("Agreement accepted"), yesNo(receipt.agreementAccepted));
        addRow(html, tr("Deposit received"), yesNo(receipt.depositReceived));
    }
    for (const auto& [label, amount] : amountRows(receipt.rental))
        addRow(html, label, amount);
    addRow(html, tr("Staff"), toQString(receipt.staffName));
    // The narrow page stacks the two signature lines; the wide page puts them side by side in two
    // half-width cells.
    if (narrow) {
        html += QStringLiteral("</table><p>&nbsp;</p><p>________________________<br>%1</p>"
                               "<p>&nbsp;</p><p>________________________<br>%2</p></body></html>")
                    .arg(tr("Customer's signature").toHtmlEscaped(), tr("Staff signature").toHtmlEscaped());
        return html;
    }
    html += QStringLiteral("</table><p>&nbsp;</p><p>&nbsp;</p><table width=\"100%\"><tr>"
                           "<td width=\"50%\">______________________________<br>%1</td>"
                           "<td width=\"50%\">______________________________<br>%2</td>"
                           "</tr></table></body></html>")
                .arg(tr("Customer's signature").toHtmlEscaped(), tr("Staff signature").toHtmlEscaped());
    return html;
}

QString receiptFileName(const HandoffReceipt& receipt)
{
    const RentalParties parties = rentalParties(receipt.rental);
    std::string name = parties.number;
    // The rental's "id" is used only when there is no number. If both are empty, fileNameFromText
    // is given "Receipt" as its fallback, so a number "R-17" gives "R-17 <yyyy-MM-dd>.pdf".
    if (name.empty() && receipt.rental.is_object() && receipt.rental.contains("id"))
        name = plainText(receipt.rental["id"]);
    const QString tail =
        QLatin1Char(' ') + shopTime(receipt).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".pdf");
    return toQString(fileNameFromText(name, tail.toStdString(), tr("Receipt").toStdString()));
}

QString unusedReceiptName(const QDir& folder, const QString& name)
{
    if (!folder.exists(name))
        return name;
    // Only a lower-case ".pdf" is stripped, and every candidate ends in ".pdf". The loop has no
    // bound and ends at the first free name: "R-17.pdf" taken gives "R-17 (2).pdf".
    const QString stem = name.endsWith(QStringLiteral(".pdf")) ? name.chopped(4) : name;
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1 (%2).pdf").arg(stem).arg(n);
        if (!folder.exists(candidate))
            return candidate;
    }
}

namespace {

bool isNarrow(const QPagedPaintDevice& device)
{
    // This compares the full page width, margins included, so an 80 mm roll is narrow and an A5
    // sheet, 148 mm wide, is not.
    return device.pageLayout().fullRect(QPageLayout::Millimeter).width() < narrowReceiptMm;
}

// The receipt laid out for the device (so that point sizes come out right at its resolution) across
// its printable width: width in device pixels, narrow for a roll's layout.
void layOut(QTextDocument& document, const HandoffReceipt& receipt, QPaintDevice& device, qreal width, bool narrow)
{
    // The paint device is set before the HTML so point sizes are measured at the device's
    // resolution. The font is set before setHtml so the HTML inherits it, and the width is set
    // last.
    document.documentLayout()->setPaintDevice(&device);
    QFont font = document.defaultFont();
    font.setPointSize(narrow ? 8 : 11);
    // No ligatures: "ff" and "fi" stay two letters, so the PDF's text reads back and searches as
    // written.
    font.setStyleStrategy(QFont::PreferNoShaping);
    document.setDefaultFont(font);
    // No document margin, since the page layout's own margins already frame the text.
    document.setDocumentMargin(0);
    document.setHtml(receiptHtml(receipt, narrow));
    document.setTextWidth(width);
}

QPageLayout sheetLayout(QPageSize::PageSizeId size)
{
    return QPageLayout(QPageSize(size), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
}

// An 80 mm roll's page, 4 mm margins, as long as the receipt laid out on it (at least 100 mm).
QPageLayout rollLayout(const HandoffReceipt& receipt)
{
    // The probe writer is given an empty file name and is used only to measure. The text width is
    // (80 − 2·4) / 25.4 · 1200 ≈ 3402 pixels.
    constexpr qreal width = 80, margin = 4, dpi = 1200;
    QPdfWriter probe(QStringLiteral(""));
    probe.setResolution(static_cast<int>(dpi));
    QTextDocument document;
    layOut(document, receipt, probe, (width - 2 * margin) / 25.4 * dpi, true);
    // A document 4724 pixels tall is about 100 mm; adding 8 mm of margins and 2 mm spare makes a
    // 110 mm page. Short receipts still get 100 mm.
    const qreal height = qMax<qreal>(100, document.size().height() / dpi * 25.4 + 2 * margin + 2);
    const QPageSize size(QSizeF(width, height), QPageSize::Millimeter, QStringLiteral("Roll 80 mm"),
                         QPageSize::ExactMatch);
    return QPageLayout(size, QPageLayout::Portrait, QMarginsF(margin, margin, margin, margin), QPageLayout::Millimeter);
}

} // namespace

void printReceipt(const HandoffReceipt& receipt, QPagedPaintDevice& device)
{
    QPainter painter;
    // If the painter cannot start on the device, nothing is drawn and no error is reported to the
    // caller.
    if (!painter.begin(&device))
        return;
    const bool narrow = isNarrow(device);
    QTextDocument document;
    layOut(document, receipt, device, device.width(), narrow);
    // The wide layout draws the whole document once without starting another page.
    if (!narrow) {
        document.drawContents(&painter);
        painter.end();
        return;
    }
    // A roll's pages follow one another: what does not fit goes on the next.
    const qreal pageHeight = device.height();
    const qreal total = document.size().height();
    // Each pass shifts the painter up by top and clips to the slice from top to top + pageHeight,
    // so a document 2.5 page heights tall fills three pages; newPage runs only before the second
    // page and after.
    for (qreal top = 0; top < total; top += pageHeight) {
        if (top > 0)
            device.newPage();
        painter.save();
        painter.translate(0, -top);
        document.drawContents(&painter, QRectF(0, top, device.width(), pageHeight));
        painter.restore();
    }
    painter.end();
}

void printReceiptOn(const HandoffReceipt& receipt, QPrinter& printer)
{
    // This runs before printReceipt so that isNarrow sees the page layout usePrinterPaper leaves
    // on the printer.
    usePrinterPaper(printer, printer.pageLayout());
    printReceipt(receipt, printer);
}

std::optional<QString> receiptPrinterMissing()
{
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        return std::nullopt;
    return tr("No printer is installed. Save as PDF instead.");
}

std::optional<QString> printReceiptWithDialog(const HandoffReceipt& receipt, QWidget* parent)
{
    if (std::optional<QString> missing = receiptPrinterMissing())
        return missing;
    // The lambda below holds the shared_ptr, keeping the printer alive while the dialog, which
    // deletes itself on close, can still print. The receipt is captured by value, so later changes
    // do not reach the print.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setDocName(receiptFileName(receipt));
    auto* dialog = new QPrintDialog(printer.get(), parent);
    dialog->setObjectName(QStringLiteral("receipt_print_dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::accepted, dialog, [printer, receipt] { printReceiptOn(receipt, *printer); });
    dialog->open();
    // open() does not wait, so an empty result means the dialog was shown, not that anything was
    // printed.
    return std::nullopt;
}

std::optional<QString> saveReceiptPdf(const HandoffReceipt& receipt, const QString& path, ReceiptPaper paper)
{
    // QSaveFile writes elsewhere until commit, so the target file is replaced only when the whole
    // PDF is written.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return tr("The receipt could not be saved: %1").arg(file.errorString());
    {
        // The writer lives in this block, so it is destroyed and done with the file before commit
        // runs.
        QPdfWriter writer(&file);
        switch (paper) {
        case ReceiptPaper::a4:
            writer.setPageLayout(sheetLayout(QPageSize::A4));
            break;
        case ReceiptPaper::a5:
            writer.setPageLayout(sheetLayout(QPageSize::A5));
            break;
        case ReceiptPaper::roll80:
            // The roll page's height depends on this receipt, so the receipt is laid out once here
            // to measure it and again when it is printed.
            writer.setPageLayout(rollLayout(receipt));
            break;
        }
        writer.setTitle(tr("Rental receipt"));
        printReceipt(receipt, writer);
    }
    if (!file.commit())
        return tr("The receipt could not be saved: %1").arg(file.errorString());
    return std::nullopt;
}

} // namespace kelbrook
