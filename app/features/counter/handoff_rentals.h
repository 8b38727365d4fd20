#pragma once

#include "core/records/shop_record.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelbrook {

// The rental's "status" in text form (a text as it is, any other value as compact JSON); empty when
// it has none or it is null.
std::string handoffStatus(const ShopRecord& rental);

// Whether a rental is listed for a direction: "READY_FOR_RENT" when renting out; "ACTIVE",
// "EXTENSION_REQUESTED", "OVERDUE" and "RETURN_REQUESTED" when renting in.
bool qualifiesForHandoff(const ShopRecord& rental, bool rentOut);

// The rentals of the list that qualify for the direction, in the list's order.
std::vector<ShopRecord> handoffRentals(const std::vector<ShopRecord>& rentals, bool rentOut);

// What a scanned or typed code found among a direction's rentals.
struct MachineRentals {
    std::vector<std::string> rentalIds; // in the list's order
    std::string machine;                // how to name the machine: its code when known, else the text given
};

// The rentals whose machine the code names (white space around it ignored, letters in any case): by
// the code or QR text ("qr_text") of the rental's own "equipment", or else by a machine of the saved
// equipment list with that code or QR text, matched to the rentals by its id or its code.
MachineRentals rentalsOfMachine(const std::vector<ShopRecord>& rentals, std::string_view code,
                                const std::vector<ShopRecord>& equipment);

} // namespace kelbrook
