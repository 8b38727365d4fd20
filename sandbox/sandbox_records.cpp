// A shop's lists and objects as the seed holds them, the equipment search, the daily report worked out
// from the live rentals and payments, and the other reports' details.

#include "sandbox_handlers.h"
#include "sandbox_helpers.h"

#include <utility>

namespace kelbrook::sandbox {

namespace {

// The shop's member `key`; `missing` when the shop has none.
Json shopMember(const Json& shop, const std::string& key, Json missing)
{
    // The member is returned as stored even when its type differs from that of `missing`.
    if (!shop.contains(key))
        return missing;
    return shop[key];
}

// Whether a machine's code, QR label text or name holds the lower-case search text.
bool machineMatches(const Json& machine, const std::string& needle)
{
    // An empty needle matches every machine, so a search with no "q" lists the whole equipment
    // array.
    return needle.empty() || contains(machine.value("code", Json()), needle)
           || contains(machine.value("qr_text", Json()), needle) || contains(machine.value("name", Json()), needle);
}

// A row of the daily report for a rental whose machine is out.
Json dailyRow(const Json& rental)
{
    // A missing key stays absent from the row instead of appearing as null.
    Json row = related(rental, {"id", "number", "status", "ends_at"});
    // A rental without a customer or a full_name gives "".
    row["customer_name"] = textOf(rental.value("customer", Json::object()), "full_name");
    row["equipment"] = textOf(rental.value("equipment", Json::object()), "name");
    return row;
}

std::int64_t collectedOn(const Json& shop, const std::string& day)
{
    std::int64_t collected = 0;
    // today's "YYYY-MM-DD" is a prefix of every timestamp written that day in nowText's form. A
    // payment with a missing received_at or a non-integer amount adds nothing.
    for (const Json& payment : shop.value("payments", Json::array()))
        if (textOf(payment, "received_at").rfind(day, 0) == 0)
            collected += numberOf(payment, "amount_paise");
    return collected;
}

} // namespace

SandboxHandler shopList(std::string key)
{
    return [key = std::move(key)](SandboxCall& call) {
        // call.shop is set by the shop guard, so these handlers may only be routed with
        // Access::shop.
        return SandboxReply::data(shopMember(*call.shop, key, Json::array()));
    };
}

SandboxHandler shopObject(std::string key)
{
    return [key = std::move(key)](SandboxCall& call) {
        return SandboxReply::data(shopMember(*call.shop, key, Json::object()));
    };
}

SandboxReply searchEquipment(SandboxCall& call)
{
    const auto q = call.request.query.find("q");
    // The text is trimmed and then lowered, so " AB " finds a machine named "ab".
    const std::string needle = q == call.request.query.end() ? std::string() : lowered(trimmed(q->second));
    Json found = Json::array();
    for (const Json& machine : shopMember(*call.shop, "equipment", Json::array()))
        if (machineMatches(machine, needle))
            found.push_back(machine);
    return SandboxReply::data(std::move(found));
}

SandboxReply dailyReport(SandboxCall& call)
{
    const Json& shop = *call.shop;
    // The figures overlap: an OVERDUE or RETURN_REQUESTED rental is counted in its own figure and
    // also in `out`.
    std::int64_t out = 0, ready = 0, overdue = 0, returning = 0, depositsHeld = 0;
    Json rows = Json::array();
    for (const Json& rental : shop.value("rentals", Json::array())) {
        const std::string status = textOf(rental, "status");
        if (status == "READY_FOR_RENT")
            ++ready;
        if (status == "OVERDUE")
            ++overdue;
        if (status == "RETURN_REQUESTED")
            ++returning;
        // READY_FOR_RENT and finished rentals are counted where it applies, but they add no row
        // and no deposit.
        if (!isOut(rental))
            continue;
        ++out;
        depositsHeld += numberOf(rental, "deposit_paise");
        rows.push_back(dailyRow(rental));
    }
    // Today's date is taken once, so the report's date and the collected figure use the same day.
    const std::string today = todayText();

    Json figures = Json::object();
    figures["rental_count"] = out;
    figures["ready_count"] = ready;
    figures["overdue_count"] = overdue;
    figures["returns_waiting_count"] = returning;
    figures["collected_today_paise"] = collectedOn(shop, today);
    figures["deposits_held_paise"] = depositsHeld;
    Json report = Json::object();
    report["date"] = today;
    report["figures"] = std::move(figures);
    report["rows"] = std::move(rows);
    return SandboxReply::data(std::move(report));
}

SandboxReply reportDetails(SandboxCall& call)
{
    // The route's pattern has exactly one group, which may be empty: "/reports/" gives the code
    // "".
    const std::string& code = call.pathParts.at(0);
    const Json& shop = *call.shop;
    const auto details = shop.find("report_details");
    // A shop without report_details, or without the requested code, answers 404.
    if (details == shop.end() || !details->is_object() || !details->contains(code))
        return SandboxReply::error(404, "There is no such report.");
    return SandboxReply::data((*details)[code]);
}

} // namespace kelbrook::sandbox
