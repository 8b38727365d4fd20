#pragma once

#include "core/records/shop_record.h"

#include <optional>
#include <string>
#include <string_view>

namespace kelbrook {

// When a rental is due back, as its card and the handoff's form show it.
struct RentalDue {
    std::string date;     // "ends_at" as the shop's local date (India Standard Time): "18 Dec 2026"
    bool overdue = false; // the service holds the rental as "OVERDUE"

    // "Due 18 Dec 2026", or "OVERDUE · due 14 Dec 2026".
    std::string line() const;
};

// The due date of a record with an "ends_at" text: a date ("2026-12-18") as it is, a moment
// ("2026-12-18T20:00:00Z", or with an offset) on the shop's calendar; one without an offset is the
// shop's own time. Nothing when the record has no "ends_at" that reads as either. Read straight from
// the record's text.
std::optional<RentalDue> rentalDue(const ShopRecord& record);
std::optional<std::string> shopLocalDate(std::string_view endsAt);

} // namespace kelbrook
