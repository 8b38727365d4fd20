/*
 * Builds reminder texts and chat links for rentals from parsed Json. The due date comes from the
 * first of three keys whose text starts with an ISO date. Statuses are matched exactly against
 * fixed lists. The message is assembled from RentalParties, with overdue decided by status or by
 * comparing date texts.
 */
#include "core/records/rental_reminder.h"

#include "core/identity/indian_mobile.h"
#include "core/records/rental_parties.h"
#include "core/text/utf8_text.h"

#include <array>
#include <initializer_list>

namespace kelbrook {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether text begins with an ISO date: four digits, "-", two digits, "-", two digits.
bool startsWithIsoDate(std::string_view text)
{
    // Checked before indexing, since a shorter text cannot hold a date.
    if (text.size() < 10)
        return false;
    // Only the shape is checked, not the ranges, so "2026-13-45" passes.
    for (std::size_t i = 0; i < 10; ++i) {
        const bool dash = i == 4 || i == 7;
        if (dash ? text[i] != '-' : !isDigit(text[i]))
            return false;
    }
    return true;
}

// "2026-12-18" as "18/12/2026".
std::string dayMonthYear(std::string_view iso)
{
    // Expects a text that starts with a date shape, as rentalDueDate gives.
    std::string out;
    out.append(iso.substr(8, 2)).append("/").append(iso.substr(5, 2)).append("/").append(iso.substr(0, 4));
    return out;
}

bool isOverdue(const Json& rental, std::string_view due, std::string_view today)
{
    if (trimmedTextAt(rental, "status") == "OVERDUE")
        return true;
    // Zero-padded ISO dates order like days, so comparing texts works: "2026-12-14" <
    // "2026-12-18". When there is no due date, or today is not a date, only the status counts.
    return !due.empty() && startsWithIsoDate(today) && due < today.substr(0, 10);
}

} // namespace

std::string rentalDueDate(const Json& rental)
{
    // The first key that starts with a date wins. A moment such as "2026-12-18T20:00:00Z" is cut
    // to "2026-12-18" with no zone shift.
    for (const char* key : {"due_date", "due_at", "ends_at"}) {
        const std::string text = trimmedTextAt(rental, key);
        if (startsWithIsoDate(text))
            return text.substr(0, 10);
    }
    return {};
}

bool rentalAwaitsReturn(const Json& rental)
{
    // A missing status reads as empty, which matches no closed status, so the rental counts as
    // awaiting return.
    static constexpr std::array<std::string_view, 4> closed = {"RETURNED", "CLOSED", "COMPLETED", "CANCELLED"};
    const std::string status = trimmedTextAt(rental, "status");
    for (const std::string_view c : closed)
        if (status == c)
            return false;
    return true;
}

bool rentalIsOut(const Json& rental)
{
    // The match is exact and case-sensitive, and a missing status gives false.
    static constexpr std::array<std::string_view, 4> out = {"ACTIVE", "EXTENSION_REQUESTED", "OVERDUE",
                                                            "RETURN_REQUESTED"};
    const std::string status = trimmedTextAt(rental, "status");
    for (const std::string_view o : out)
        if (status == o)
            return true;
    return false;
}

std::string reminderMessage(std::string_view shopName, const Json& rental, std::string_view today)
{
    const RentalParties parties = rentalParties(rental);
    std::string text = "Namaste";
    if (!parties.customer.empty())
        text.append(" ").append(parties.customer);
    text.append(",");
    const std::string shop = trimText(shopName);
    if (!shop.empty())
        text.append(" this is ").append(shop).append(".");
    text.append(" Rental");
    if (!parties.number.empty())
        text.append(" ").append(parties.number);
    if (!parties.machine.empty())
        text.append(" (").append(parties.machine).append(")");
    const std::string due = rentalDueDate(rental);
    const bool overdue = isOverdue(rental, due, today);
    // Without a date, overdue can come only from the "OVERDUE" status.
    if (due.empty())
        text.append(overdue ? " is overdue." : " is due back soon.");
    else
        text.append(overdue ? " was due back on " : " is due back on ").append(dayMonthYear(due)).append(".");
    text.append(overdue ? " Please return it as soon as you can or call us." : " Please return it on time or call us.");
    text.append(" Thank you.");
    return text;
}

std::optional<std::string> whatsappLink(const Json& rental, std::string_view message)
{
    const std::string mobile = rentalParties(rental).mobile;
    if (mobile.empty() || indianMobileIssue(mobile))
        return std::nullopt;
    // "+91" and ten digits: wa.me takes the number with its country code and without the plus.
    const std::string number = indianMobile(mobile).substr(1);
    // The message is percent-encoded, so spaces and punctuation survive inside the query.
    return "https://wa.me/" + number + "?text=" + encodeQueryComponent(message);
}

} // namespace kelbrook
