#pragma once

#include "core/json/json_value.h"

#include <optional>
#include <string>
#include <string_view>

namespace kelbrook {

// The day a rental is due back, as the service gives it ("due_date", else "due_at", else "ends_at":
// the date part of an ISO date or time, "2026-12-18"); empty when the rental says none.
std::string rentalDueDate(const Json& rental);

// Whether a rental is still with the customer or waiting to be handed out, so that a reminder about
// it makes sense: any status but a closed one ("RETURNED", "CLOSED", "COMPLETED", "CANCELLED").
bool rentalAwaitsReturn(const Json& rental);

// Whether the machine of a rental is with the customer: "ACTIVE", "EXTENSION_REQUESTED", "OVERDUE"
// or "RETURN_REQUESTED".
bool rentalIsOut(const Json& rental);

// The reminder a shop sends a customer about one rental, naming the shop, the rental number, the
// machine and the due date (dd/MM/yyyy):
//   "Namaste Suresh Joshi, this is Sharma Tools. Rental RN-PN-1001 (Bosch GSB 550 Impact Drill) is due
//    back on 18/12/2026. Please return it on time or call us. Thank you."
// An overdue rental ("OVERDUE", or due before today, an ISO date) "was due back on" and is asked back
// "as soon as you can". Parts the rental does not hold are left out of the text.
std::string reminderMessage(std::string_view shopName, const Json& rental, std::string_view today);

// The address that opens a chat with the customer's mobile holding the message:
// "https://wa.me/91XXXXXXXXXX?text=" and the message percent-encoded as a query component. Nothing
// when the rental has no Indian mobile number.
std::optional<std::string> whatsappLink(const Json& rental, std::string_view message);

} // namespace kelbrook
