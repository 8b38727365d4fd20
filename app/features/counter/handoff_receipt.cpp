#include "features/counter/handoff_receipt.h"

#include "core/records/rental_parties.h"
#include "core/text/file_name.h"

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

QString qs(const std::string& utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

QString tr(const char* text) { return QCoreApplication::translate("HandoffReceipt", text); }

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

QString conditionText(const std::string& code)
{
    static const std::pair<const char*, const char*> labels[] = {
        {"NEW", "New"}, {"GOOD", "Good"}, {"FAIR", "Fair"}, {"WORN", "Worn"}, {"DAMAGED", "Damaged"}};
    for (const auto& [c, label] : labels)
        if (code == c)
            return tr(label);
    return qs(code);
}

QString yesNo(bool yes) { return yes ? tr("Yes") : tr("No"); }

// One labelled row; nothing for an empty value.
void addRow(QString& html, const QString& label, const QString& value)
{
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
    for (auto it = rental.begin(); it != rental.end(); ++it) {
        const Json single = Json::object({{it.key(), it.value()}});
        const std::string labelled = labelledAmounts(single);
        if (labelled.empty())
            continue;
        const std::string label = fieldLabel(it.key());
        rows.emplace_back(qs(label), qs(labelled.substr(label.size() + 1)));
    }
    return rows;
}

} // namespace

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
    return {};
}

QString receiptHtml(const HandoffReceipt& receipt)
{
    const RentalParties parties = rentalParties(receipt.rental);
    QString html = QStringLiteral("<html><head><style>"
                                  "h1 { font-size: 18pt; margin: 0; } h2 { font-size: 14pt; margin-top: 18pt; }"
                                  "td.label { color: #444444; }"
                                  "</style></head><body>");
    const std::string shopName = textOf(receipt.shop, "name");
    if (!shopName.empty())
        html += QStringLiteral("<h1>%1</h1>").arg(qs(shopName).toHtmlEscaped());
    for (const char* key : {"address", "gstin"}) {
        const std::string value = textOf(receipt.shop, key);
        if (value.empty())
            continue;
        const QString line = key == std::string("gstin") ? tr("GSTIN ") + qs(value) : qs(value);
        html += QStringLiteral("<p style=\"margin: 2pt 0\">%1</p>").arg(line.toHtmlEscaped());
    }
    html += QStringLiteral("<h2>%1</h2><table cellspacing=\"0\" cellpadding=\"4\">")
                .arg(tr("Rental receipt").toHtmlEscaped());
    addRow(html, tr("Rental number"), qs(parties.number));
    addRow(html, tr("Customer"), qs(parties.customer));
    addRow(html, tr("Mobile"), qs(parties.mobile));
    addRow(html, tr("Machine"), qs(parties.machine));
    addRow(html, tr("Machine code"), qs(parties.machineCode));
    addRow(html, handoffEventText(receipt.event), shopTime(receipt).toString(QStringLiteral("dd/MM/yyyy, hh:mm")));
    if (receipt.condition)
        addRow(html, tr("Condition"), conditionText(*receipt.condition));
    if (receipt.event == HandoffEvent::rentedOut) {
        addRow(html, tr("Agreement accepted"), yesNo(receipt.agreementAccepted));
        addRow(html, tr("Deposit received"), yesNo(receipt.depositReceived));
    }
    for (const auto& [label, amount] : amountRows(receipt.rental))
        addRow(html, label, amount);
    addRow(html, tr("Staff"), qs(receipt.staffName));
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
    if (name.empty() && receipt.rental.is_object() && receipt.rental.contains("id"))
        name = plainText(receipt.rental["id"]);
    const QString tail =
        QLatin1Char(' ') + shopTime(receipt).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".pdf");
    return qs(fileNameFromText(name, tail.toStdString(), tr("Receipt").toStdString()));
}

QString unusedReceiptName(const QDir& folder, const QString& name)
{
    if (!folder.exists(name))
        return name;
    const QString stem = name.endsWith(QStringLiteral(".pdf")) ? name.chopped(4) : name;
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1 (%2).pdf").arg(stem).arg(n);
        if (!folder.exists(candidate))
            return candidate;
    }
}

void printReceipt(const HandoffReceipt& receipt, QPagedPaintDevice& device)
{
    QPainter painter;
    if (!painter.begin(&device))
        return;
    QTextDocument document;
    // Laid out for the device itself, so that point sizes come out right at its resolution, across
    // the page's printable width.
    document.documentLayout()->setPaintDevice(&device);
    QFont font = document.defaultFont();
    font.setPointSize(11);
    // No ligatures: "ff" and "fi" stay two letters, so the PDF's text reads back and searches as
    // written.
    font.setStyleStrategy(QFont::PreferNoShaping);
    document.setDefaultFont(font);
    document.setDocumentMargin(0);
    document.setHtml(receiptHtml(receipt));
    document.setTextWidth(device.width());
    document.drawContents(&painter);
    painter.end();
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
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setDocName(receiptFileName(receipt));
    auto* dialog = new QPrintDialog(printer.get(), parent);
    dialog->setObjectName(QStringLiteral("receipt_print_dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::accepted, dialog, [printer, receipt] { printReceipt(receipt, *printer); });
    dialog->open();
    return std::nullopt;
}

std::optional<QString> saveReceiptPdf(const HandoffReceipt& receipt, const QString& path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return tr("The receipt could not be saved: %1").arg(file.errorString());
    {
        QPdfWriter writer(&file);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                                         QPageLayout::Millimeter));
        writer.setTitle(tr("Rental receipt"));
        printReceipt(receipt, writer);
    }
    if (!file.commit())
        return tr("The receipt could not be saved: %1").arg(file.errorString());
    return std::nullopt;
}

} // namespace kelbrook
