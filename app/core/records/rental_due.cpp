/*
 * Turns a rental record's "ends_at" text into a due date on the shop's calendar, along with
 * whether its status is "OVERDUE". rentalDue scans the record's stored text without building a
 * JSON value. It then passes the date text to shopLocalDate, which formats a bare date as it
 * stands and moves a moment into the shop's zone before taking its day.
 */
#include "core/records/rental_due.h"

#include "core/json/json_text_value.h"
#include "core/text/qt_text.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

namespace kelbrook {

namespace {

// The shops are in India: one zone, no daylight saving.
QTimeZone shopZone()
{
    // Built once. When the system lacks the zone, a fixed offset of 5 * 3600 + 1800 = 19800
    // seconds is used.
    static const QTimeZone zone =
        QTimeZone::isTimeZoneIdAvailable("Asia/Kolkata") ? QTimeZone("Asia/Kolkata") : QTimeZone(5 * 3600 + 1800);
    return zone;
}

std::string dateText(const QDate& date)
{
    return QLocale(QLocale::English, QLocale::India).toString(date, QStringLiteral("d MMM yyyy")).toStdString();
}

} // namespace

std::string RentalDue::line() const { return overdue ? "OVERDUE \u00B7 due " + date : "Due " + date; }

std::optional<std::string> shopLocalDate(std::string_view endsAt)
{
    const QString text = toQString(endsAt).trimmed();
    // Ten characters can only be a bare date, which is formatted as it stands with no zone shift.
    if (text.size() == 10) {
        const QDate date = QDate::fromString(text, Qt::ISODate);
        if (!date.isValid())
            return std::nullopt;
        return dateText(date);
    }
    QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!moment.isValid())
        return std::nullopt;
    // A moment with no offset is read as shop time, not the device's. "2026-12-18T20:00:00" stays
    // "18 Dec 2026", but "2026-12-18T20:00:00Z" is 01:30 on the next day in the shop's zone, so it
    // gives "19 Dec 2026".
    if (moment.timeSpec() == Qt::LocalTime)
        moment = QDateTime(moment.date(), moment.time(), shopZone()); // written in the shop's own time
    return dateText(moment.toTimeZone(shopZone()).date());
}

std::optional<RentalDue> rentalDue(const ShopRecord& record)
{
    std::optional<std::string> endsAt;
    bool overdue = false;
    // Every member is visited, so a later duplicate key wins, and a non-text "ends_at" is ignored.
    JsonTextValue(record.raw().text()).forEachMember([&](std::string_view key, JsonTextValue value) {
        if (key == "ends_at" && value.isString())
            endsAt = value.string();
        else if (key == "status" && value.isString())
            overdue = value.string() == "OVERDUE";
        return true;
    });
    if (!endsAt)
        return std::nullopt;
    std::optional<std::string> date = shopLocalDate(*endsAt);
    if (!date)
        return std::nullopt;
    return RentalDue{std::move(*date), overdue};
}

} // namespace kelbrook
