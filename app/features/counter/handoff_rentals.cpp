/*
 * Selects the rentals offered at the handoff screen by reading each record's raw JSON text: the
 * "status" decides the direction a rental belongs to, and a scanned or typed code is matched to
 * the machine of each rental. rentalsOfMachine first compares the code with the code and QR text
 * of each rental's nested "equipment". Only when nothing matches does it find the machine in the
 * equipment list and match rentals to it by id or code. Codes are trimmed, and letters compare
 * case-insensitively in ASCII.
 */
#include "features/counter/handoff_rentals.h"

#include "core/json/json_text_value.h"
#include "core/text/utf8_text.h"

#include <algorithm>
#include <array>

namespace kelbrook {

namespace {

// A machine as a rental or the equipment list names it.
struct Machine {
    std::string id, code, qrText;
};

std::string scalarOf(JsonTextValue value)
{
    // Strings are decoded; null, objects and arrays give empty; numbers and booleans keep their
    // JSON text, so 42 gives "42".
    if (value.isString())
        return value.string();
    if (value.isNull() || value.isObject() || value.isArray())
        return {};
    return std::string(value.text());
}

Machine machineOf(JsonTextValue object)
{
    Machine machine;
    // Returning true visits every member, so a repeated key leaves its last value.
    object.forEachMember([&machine](std::string_view key, JsonTextValue value) {
        if (key == "id")
            machine.id = scalarOf(value);
        else if (key == "code")
            machine.code = trimText(scalarOf(value));
        else if (key == "qr_text")
            machine.qrText = trimText(scalarOf(value));
        return true;
    });
    return machine;
}

// The rental's machine: its nested "equipment", with "equipment_id" when that has no id.
Machine rentalMachine(const ShopRecord& rental)
{
    Machine machine;
    std::string flatId;
    JsonTextValue(rental.raw().text()).forEachMember([&](std::string_view key, JsonTextValue value) {
        if (key == "equipment" && value.isObject())
            machine = machineOf(value);
        else if (key == "equipment_id")
            flatId = scalarOf(value);
        return true;
    });
    // The flat "equipment_id" counts only when the nested equipment gives no id.
    if (machine.id.empty())
        machine.id = flatId;
    return machine;
}

bool sameCode(std::string_view a, std::string_view b)
{
    // An empty first code never matches, so a machine without a code or QR text is never named.
    // Only A to Z are folded: "ab-1" equals "AB-1".
    return !a.empty() && a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

bool names(const Machine& machine, std::string_view code)
{
    return sameCode(machine.code, code) || sameCode(machine.qrText, code);
}

} // namespace

std::string handoffStatus(const ShopRecord& rental)
{
    std::string status;
    JsonTextValue(rental.raw().text()).forEachMember([&status](std::string_view key, JsonTextValue value) {
        if (key != "status")
            return true;
        status = scalarOf(value);
        // Returning false stops at the first "status" key.
        return false;
    });
    return status;
}

bool qualifiesForHandoff(const ShopRecord& rental, bool rentOut)
{
    const std::string status = handoffStatus(rental);
    if (rentOut)
        return status == "READY_FOR_RENT";
    static const std::array<std::string_view, 4> out = {"ACTIVE", "EXTENSION_REQUESTED", "OVERDUE", "RETURN_REQUESTED"};
    return std::find(out.begin(), out.end(), status) != out.end();
}

std::vector<ShopRecord> handoffRentals(const std::vector<ShopRecord>& rentals, bool rentOut)
{
    std::vector<ShopRecord> out;
    for (const ShopRecord& rental : rentals)
        if (qualifiesForHandoff(rental, rentOut))
            out.push_back(rental);
    return out;
}

MachineRentals rentalsOfMachine(const std::vector<ShopRecord>& rentals, std::string_view code,
                                const std::vector<ShopRecord>& equipment)
{
    const std::string wanted = trimText(code);
    MachineRentals found;
    found.machine = wanted;
    // With an empty code, found.machine is empty and no rental is matched.
    if (wanted.empty())
        return found;
    std::vector<Machine> machines;
    machines.reserve(rentals.size());
    for (const ShopRecord& rental : rentals) {
        // machines is filled for every rental at the same index i as rentals, so the equipment
        // pass below can compare rental machines without reading the records again. A later match
        // overwrites machine with its own code.
        machines.push_back(rentalMachine(rental));
        if (names(machines.back(), wanted)) {
            found.rentalIds.emplace_back(rental.id());
            if (!machines.back().code.empty())
                found.machine = machines.back().code;
        }
    }
    if (!found.rentalIds.empty())
        return found;
    // The rentals may not carry the QR text: the saved equipment list says which machine it is.
    for (const ShopRecord& item : equipment) {
        const Machine listed = machineOf(JsonTextValue(item.raw().text()));
        if (!names(listed, wanted))
            continue;
        if (!listed.code.empty())
            found.machine = listed.code;
        // A rental matches by id only when the listed machine has one; the code comparison fails
        // when the listed code is empty.
        for (std::size_t i = 0; i < rentals.size(); ++i) {
            const bool byId = !listed.id.empty() && machines[i].id == listed.id;
            if (byId || sameCode(machines[i].code, listed.code))
                found.rentalIds.emplace_back(rentals[i].id());
        }
        // Only the first equipment entry that the code names is used.
        break;
    }
    return found;
}

} // namespace kelbrook
