#pragma once

#include "core/json/json_value.h"

#include <QDateTime>
#include <QDir>
#include <QString>
#include <QTimeZone>

#include <optional>
#include <string>

class QPagedPaintDevice;
class QPrinter;
class QWidget;

namespace kelbrook {

// What a handoff did, as a receipt tells it.
enum class HandoffEvent { rentedOut, returnStarted, acceptedBack };

// Everything one receipt shows. The amounts come from the rental as the service holds it; nothing is
// worked out here.
struct HandoffReceipt {
    Json rental; // the rental after the handoff (else as it was listed)
    Json shop;   // the shop's object of "/shop"; null when not known
    HandoffEvent event = HandoffEvent::rentedOut;
    QDateTime at;                         // when the service accepted the handoff
    std::optional<std::string> condition; // the condition code chosen, when the form asked for one
    bool agreementAccepted = false;       // shown for a rent-out only
    bool depositReceived = false;         // shown for a rent-out only
    std::string staffName;                // the signed-in user
};

// The time zone of an IANA id as the service names it ("Asia/Kolkata"), or none when the system
// knows no such zone. Where the system's table of zones knows a renamed zone only by its earlier
// name (Windows without ICU: "Asia/Calcutta"), that name stands in.
std::optional<QTimeZone> shopTimeZone(const std::string& ianaId);

// "Rented out", "Return started" or "Accepted back".
QString handoffEventText(HandoffEvent event);

// The receipt as a small HTML page: every text from the records escaped. The narrow page (a roll
// printer's) holds the same content in a smaller type, its signature lines one under the other.
QString receiptHtml(const HandoffReceipt& receipt, bool narrow = false);

// The papers a receipt is saved on as a PDF: A4 and A5 sheets, or an 80 mm roll whose page is as
// long as the receipt.
enum class ReceiptPaper { a4, a5, roll80 };

// Pages narrower than this take the narrow layout.
inline constexpr double narrowReceiptMm = 100;

// The file name offered for a receipt: "<rental number> <yyyy-MM-dd>.pdf" on the shop's day, the
// number made safe by fileNameFromText (no folder, no hidden character, at most 120 characters); the
// rental's id stands in for a missing number, and "Receipt" for both.
QString receiptFileName(const HandoffReceipt& receipt);

// The name to offer in folder: name itself when no file holds it, else the first free of
// "<stem> (2).pdf", "<stem> (3).pdf", … — a rent-out and its return on the same day each keep their
// receipt.
QString unusedReceiptName(const QDir& folder, const QString& name);

// Lays the receipt out on the device's page (a PDF writer or a printer), in the narrow layout when
// the page is narrower than narrowReceiptMm (an 80 or 58 mm roll); a receipt longer than a narrow
// page goes on over further pages.
void printReceipt(const HandoffReceipt& receipt, QPagedPaintDevice& device);

// What the print dialog's Print runs: the receipt on the printer picked, on the paper the dialog left
// when the printer takes it, else on the printer's own (an 80 mm roll gets its roll, not A4).
void printReceiptOn(const HandoffReceipt& receipt, QPrinter& printer);

// "No printer is installed. Save as PDF instead." when the computer has no printer, else nothing.
std::optional<QString> receiptPrinterMissing();

// Opens the print dialog over parent and prints the receipt (as it is now) on the printer the user
// picks. Gives the line to show instead when there is no printer to pick, else nothing.
std::optional<QString> printReceiptWithDialog(const HandoffReceipt& receipt, QWidget* parent);

// Writes the receipt as a one-page PDF on the paper (A4 unless told) to path, replacing the file
// only once it is complete. Gives the line to show when it could not be written, else nothing.
std::optional<QString> saveReceiptPdf(const HandoffReceipt& receipt, const QString& path,
                                      ReceiptPaper paper = ReceiptPaper::a4);

} // namespace kelbrook
