// Run under Wine by the Windows check (check_windows_msi.sh), with the PC's clock in UTC: a receipt of
// a rental handed over at 22:46 UTC must read the shop's own time, 04:16 on the next day in
// "Asia/Kolkata", in its text and in the file name it offers. Exit status 0 when it does.

#include "features/counter/handoff_receipt.h"

#include <QDate>
#include <QTime>

#include <cstdio>

int main()
{
    using namespace kelbrook;
    HandoffReceipt receipt;
    receipt.rental = Json::parse(R"({"number":"RN-PN-1001"})");
    receipt.shop = Json::parse(R"({"name":"Sharma Tools","timezone":"Asia/Kolkata"})");
    receipt.at = QDateTime(QDate(2026, 12, 17), QTime(22, 46), QTimeZone::utc());
    const QString html = receiptHtml(receipt);
    const QString name = receiptFileName(receipt);
    const bool zone = shopTimeZone("Asia/Kolkata").has_value();
    const bool time = html.contains(QStringLiteral("18/12/2026, 04:16"));
    const bool file = name == QStringLiteral("RN-PN-1001 2026-12-18.pdf");
    const bool qtAlone = QTimeZone::isTimeZoneIdAvailable("Asia/Kolkata");
    std::printf("Qt's own lookup of Asia/Kolkata: %s\nzone Asia/Kolkata: %s\nreceipt time: %s\nfile name: %s\n",
                qtAlone ? "found" : "not found", zone ? "found" : "not found",
                time ? "18/12/2026, 04:16" : "not the shop's", name.toUtf8().constData());
    return zone && time && file ? 0 : 1;
}
