#pragma once

#include "core/json/json_value.h"
#include "core/records/shop_record.h"

#include <string>
#include <vector>

namespace kelbrook {

// What a service object is, told by its shape: a rental names a customer and a machine (nested
// "customer" and "equipment" objects, or flat "customer_name" and "equipment_name") under a
// "number"; a customer has a "full_name" or a "mobile" and names no machine; a machine has a "code"
// and names no customer. Anything else is another record.
enum class RecordKind { rental, customer, machine, other };
RecordKind recordKind(const Json& record);

// The rentals of the list that belong to the customer or the machine, newest first (by "starts_at",
// else "created_at", an ISO text; rentals without one after the dated ones, later in the list
// first). A rental belongs to a customer whose "id" its nested "customer" "id" (or "customer_id")
// names, or, when the rental names no customer id, whose mobile it carries; to a machine whose "id"
// its nested "equipment" "id" (or "equipment_id") names, or, without one, whose "code" it carries.
// Nothing for a subject that is neither, or has neither an id nor the fallback. A rental whose text
// holds neither the id nor the fallback (nor an escape) is passed over unread.
std::vector<ShopRecord> rentalHistory(const Json& subject, const std::vector<ShopRecord>& rentals);

} // namespace kelbrook
