#include "core/records/record_history.h"

#include "core/records/rental_parties.h"
#include "core/text/utf8_text.h"

#include <algorithm>
#include <string_view>

namespace kelbrook {

namespace {

const Json& member(const Json& object, std::string_view key)
{
    static const Json none;
    if (!object.is_object())
        return none;
    const auto found = object.find(key);
    return found == object.end() ? none : *found;
}

// An id as text: a number or a text, else empty.
std::string idText(const Json& value)
{
    if (value.is_number() || value.is_string())
        return trimText(plainText(value));
    return {};
}

bool names(const Json& record, std::string_view nestedKey, std::string_view flatKey)
{
    return member(record, nestedKey).is_object() || !trimmedTextAt(record, flatKey).empty();
}

// The id of the related object of a rental: its nested object's "id", else the flat "<key>_id".
std::string relatedId(const Json& rental, std::string_view nestedKey, std::string_view flatKey)
{
    const std::string nested = idText(member(member(rental, nestedKey), "id"));
    return nested.empty() ? idText(member(rental, flatKey)) : nested;
}

struct Subject {
    RecordKind kind = RecordKind::other;
    std::string id;
    std::string fallback; // the customer's mobile, the machine's code
};

bool belongs(const Json& rental, const Subject& subject)
{
    const bool customer = subject.kind == RecordKind::customer;
    const std::string id =
        customer ? relatedId(rental, "customer", "customer_id") : relatedId(rental, "equipment", "equipment_id");
    if (!id.empty())
        return !subject.id.empty() && id == subject.id;
    if (subject.fallback.empty())
        return false;
    const RentalParties parties = rentalParties(rental);
    return (customer ? parties.mobile : parties.machineCode) == subject.fallback;
}

std::string dateOf(const ShopRecord& rental)
{
    for (const char* key : {"starts_at", "created_at"}) {
        const std::optional<Json> value = rental.raw().member(key);
        if (value && value->is_string() && !value->get_ref<const std::string&>().empty())
            return value->get<std::string>();
    }
    return {};
}

// Whether a rental's compact text may name the subject: it holds the subject's id or its fallback
// as written, or an escape (which could spell either otherwise). Most rentals of a long list are
// passed over on this alone, without being read.
bool mayName(std::string_view text, const Subject& subject)
{
    if (text.find('\\') != std::string_view::npos)
        return true;
    const auto holds = [&](const std::string& part) {
        return !part.empty() && text.find(part) != std::string_view::npos;
    };
    return holds(subject.id) || holds(subject.fallback);
}

} // namespace

RecordKind recordKind(const Json& record)
{
    if (!record.is_object())
        return RecordKind::other;
    const bool namesCustomer = names(record, "customer", "customer_name");
    const bool namesMachine = names(record, "equipment", "equipment_name");
    if (!trimmedTextAt(record, "number").empty() && namesCustomer && namesMachine)
        return RecordKind::rental;
    if (!namesMachine && !namesCustomer
        && (!trimmedTextAt(record, "full_name").empty() || !trimmedTextAt(record, "mobile").empty()))
        return RecordKind::customer;
    if (!namesCustomer && !namesMachine && !trimmedTextAt(record, "code").empty())
        return RecordKind::machine;
    return RecordKind::other;
}

std::vector<ShopRecord> rentalHistory(const Json& subjectRecord, const std::vector<ShopRecord>& rentals)
{
    Subject subject;
    subject.kind = recordKind(subjectRecord);
    if (subject.kind != RecordKind::customer && subject.kind != RecordKind::machine)
        return {};
    subject.id = idText(member(subjectRecord, "id"));
    subject.fallback = trimmedTextAt(subjectRecord, subject.kind == RecordKind::customer ? "mobile" : "code");
    if (subject.id.empty() && subject.fallback.empty())
        return {};

    struct Dated {
        std::string date;
        ShopRecord record;
    };
    std::vector<Dated> found;
    for (auto it = rentals.rbegin(); it != rentals.rend(); ++it) {
        if (!mayName(it->raw().text(), subject))
            continue;
        const Json rental = it->raw().value();
        if (recordKind(rental) == RecordKind::rental && belongs(rental, subject))
            found.push_back({dateOf(*it), *it});
    }
    // Dated ones newest first; undated after them, keeping the later-in-the-list-first order.
    std::stable_sort(found.begin(), found.end(), [](const Dated& a, const Dated& b) {
        if (a.date.empty() != b.date.empty())
            return b.date.empty();
        return a.date > b.date;
    });
    std::vector<ShopRecord> out;
    out.reserve(found.size());
    for (Dated& d : found)
        out.push_back(std::move(d.record));
    return out;
}

} // namespace kelbrook
