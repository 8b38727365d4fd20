#pragma once

#include "core/json/json_value.h"
#include "core/records/shop_record.h"

#include <string>
#include <string_view>

namespace kelbrook {

// Who and what a rental is about, as the record carries them; each text trimmed, empty when the
// record does not say.
struct RentalParties {
    std::string number;      // "number"
    std::string customer;    // nested customer "full_name", else its "name", else flat "customer_name"
    std::string mobile;      // nested customer "mobile", else flat "customer_mobile", else "mobile"
    std::string machine;     // nested equipment "name", else flat "equipment_name"
    std::string machineCode; // nested equipment "code"
    std::string status;      // "status"
    std::string amounts;     // every whole number under a "_paise" key, labelled: "Rent ₹750.00"

    // The machine with its code when both are known: "Bosch GSB 550 Impact Drill (EQ-PN-0001)".
    std::string machineText() const;
    // Customer, mobile and machine joined with " · " (only those present); empty when none is.
    std::string whoAndWhat() const;
    // The status and the labelled amounts joined with " · " (only those present).
    std::string factsLine() const;
    // The number, customer and machine name joined with " · " (only those present).
    std::string handoffLine() const;
    // A card's third line: who and what, then the labelled amounts, joined with " · ".
    std::string cardThirdLine() const;
};

// Reads a rental; any JSON value is accepted (a value that is not an object gives empty texts).
RentalParties rentalParties(const Json& rental);
RentalParties rentalParties(const ShopRecord& rental);

// Every text a rental's record holds about who and what it is about, as they stand (trimmed), before
// the choice between its nested and flat keys; the labelled amounts only when asked for.
struct RentalFields {
    std::string fullName, name, nestedMobile;                 // nested "customer"
    std::string machineName, machineCode, machineQr;          // nested "equipment" ("qr_text")
    std::string flatName, flatMobile, topMobile, flatMachine; // "customer_name", "customer_mobile", ...
    std::string number, status;
    std::string amounts; // as labelledAmounts gives them
};

// The fields of a record read straight from its text, without building JSON values.
RentalFields rentalFieldsInText(const RecordObject& record, bool withAmounts = false);

// The customer, mobile and machine of a record as whoAndWhat() gives them, read straight from its
// text without building JSON values.
std::string rentalPartiesText(const RecordObject& record);
// The card's third line of a record (cardThirdLine), read straight from its text likewise.
std::string rentalCardThirdLine(const RecordObject& record);

// The whole numbers under "_paise" keys of a record, each as its key's label and rupees, joined with
// " · " ("Rent ₹750.00 · Deposit ₹3,000.00"); empty when there are none.
std::string labelledAmounts(const Json& record);

// The trimmed text under key of an object; empty when the value is missing, not text, or the
// value is not an object.
std::string trimmedTextAt(const Json& object, std::string_view key);

} // namespace kelbrook
