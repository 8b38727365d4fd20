/*
 * Builds RentalParties, the trimmed texts naming a rental's number, customer, mobile, machine,
 * status and amounts, by two routes. One route works from a parsed Json value through
 * trimmedTextAt lookups. The other makes one pass over a record's stored text, gathers every
 * candidate into RentalFields, and then picks among nested and flat keys in the same order of
 * preference. The line helpers join whichever pieces are non-empty with " · ".
 */
#include "core/records/rental_parties.h"

#include "core/json/json_number.h"
#include "core/json/json_text_value.h"
#include "core/money/inr.h"
#include "core/text/utf8_text.h"

#include <QString>

#include <initializer_list>
#include <iterator>
#include <string_view>

namespace kelbrook {

namespace {

constexpr std::string_view kSeparator = " \u00B7 ";

// Returns the first key whose trimmed text is non-empty, so a key holding only spaces falls
// through to the next.
std::string firstText(const Json& object, std::initializer_list<std::string_view> keys)
{
    for (const std::string_view key : keys) {
        std::string text = trimmedTextAt(object, key);
        if (!text.empty())
            return text;
    }
    return {};
}

// Gives a static null value when nothing is found, so callers can look into the result without
// checks; trimmedTextAt on it returns empty.
const Json& nested(const Json& record, std::string_view key)
{
    static const Json none;
    if (!record.is_object())
        return none;
    const auto found = record.find(key);
    return found == record.end() ? none : *found;
}

// Empty parts are skipped, so no separator is doubled: {"RN-1", "", "Drill"} gives "RN-1 · Drill".
std::string joined(std::initializer_list<std::string_view> parts)
{
    std::string out;
    for (const std::string_view part : parts) {
        if (part.empty())
            continue;
        if (!out.empty())
            out.append(kSeparator);
        out.append(part);
    }
    return out;
}

} // namespace

std::string RentalParties::machineText() const
{
    // When either part is missing, the other is returned alone, and that may be empty too.
    if (machine.empty() || machineCode.empty())
        return machine.empty() ? machineCode : machine;
    return machine + " (" + machineCode + ")";
}

std::string RentalParties::whoAndWhat() const { return joined({customer, mobile, machineText()}); }

std::string RentalParties::factsLine() const { return joined({status, amounts}); }

std::string RentalParties::handoffLine() const { return joined({number, customer, machine}); }

std::string RentalParties::cardThirdLine() const { return joined({whoAndWhat(), amounts}); }

std::string trimmedTextAt(const Json& object, std::string_view key)
{
    if (!object.is_object())
        return {};
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return {};
    return trimText(found->get_ref<const std::string&>());
}

std::string labelledAmounts(const Json& record)
{
    if (!record.is_object())
        return {};
    std::string out;
    // Only members under keys ending in "_paise" are kept, and a value that wholeNumberOf gives
    // nothing for is skipped.
    for (auto it = record.begin(); it != record.end(); ++it) {
        if (!std::string_view(it.key()).ends_with("_paise"))
            continue;
        const std::optional<std::int64_t> paise = wholeNumberOf(it.value());
        if (!paise)
            continue;
        if (!out.empty())
            out.append(kSeparator);
        // "rent_paise" with 75000 becomes fieldLabel's "Rent", a space, and formatInr of the
        // paise.
        out.append(fieldLabel(it.key())).append(" ").append(formatInr(*paise));
    }
    return out;
}

RentalParties rentalParties(const Json& rental)
{
    RentalParties parties;
    const Json& customer = nested(rental, "customer");
    const Json& equipment = nested(rental, "equipment");
    parties.number = trimmedTextAt(rental, "number");
    parties.customer = firstText(customer, {"full_name", "name"});
    // The flat key is read only when the nested customer gives no name.
    if (parties.customer.empty())
        parties.customer = trimmedTextAt(rental, "customer_name");
    parties.mobile = trimmedTextAt(customer, "mobile");
    if (parties.mobile.empty())
        parties.mobile = firstText(rental, {"customer_mobile", "mobile"});
    parties.machine = trimmedTextAt(equipment, "name");
    // The code has no flat fallback, so a rental without a nested "equipment" has no code.
    parties.machineCode = trimmedTextAt(equipment, "code");
    if (parties.machine.empty())
        parties.machine = trimmedTextAt(rental, "equipment_name");
    parties.status = trimmedTextAt(rental, "status");
    parties.amounts = labelledAmounts(rental);
    return parties;
}

namespace {

std::string textValue(JsonTextValue value) { return value.isString() ? trimText(value.string()) : std::string(); }

// Each match overwrites, so a later duplicate key wins, and a non-text value sets the field to
// empty.
void readCustomer(JsonTextValue customer, RentalFields& found)
{
    customer.forEachMember([&found](std::string_view key, JsonTextValue value) {
        if (key == "full_name")
            found.fullName = textValue(value);
        else if (key == "name")
            found.name = textValue(value);
        else if (key == "mobile")
            found.nestedMobile = textValue(value);
        return true;
    });
}

void readEquipment(JsonTextValue equipment, RentalFields& found)
{
    equipment.forEachMember([&found](std::string_view key, JsonTextValue value) {
        if (key == "name")
            found.machineName = textValue(value);
        else if (key == "code")
            found.machineCode = textValue(value);
        else if (key == "qr_text")
            found.machineQr = textValue(value);
        return true;
    });
}

// Needs at least one pointer. When every text is empty, it returns the last one, which is empty.
const std::string& firstNonEmpty(std::initializer_list<const std::string*> texts)
{
    for (const std::string* text : texts)
        if (!text->empty())
            return *text;
    return **std::prev(texts.end());
}

// A non-number is dropped before wholeNumberOf; the remaining values are labelled as in
// labelledAmounts.
void appendAmount(std::string_view key, JsonTextValue value, std::string& amounts)
{
    if (!value.isNumber())
        return;
    const std::optional<std::int64_t> paise = wholeNumberOf(value.number());
    if (!paise)
        return;
    if (!amounts.empty())
        amounts.append(kSeparator);
    amounts.append(fieldLabel(key)).append(" ").append(formatInr(*paise));
}

} // namespace

RentalFields rentalFieldsInText(const RecordObject& record, bool withAmounts)
{
    RentalFields found;
    // One pass over the top-level members. Nested customer and equipment objects are read in
    // place, and amounts are appended in the order of the text.
    JsonTextValue(record.text()).forEachMember([&found, withAmounts](std::string_view key, JsonTextValue value) {
        if (key == "customer")
            readCustomer(value, found);
        else if (key == "equipment")
            readEquipment(value, found);
        else if (key == "customer_name")
            found.flatName = textValue(value);
        else if (key == "customer_mobile")
            found.flatMobile = textValue(value);
        else if (key == "mobile")
            found.topMobile = textValue(value);
        else if (key == "equipment_name")
            found.flatMachine = textValue(value);
        else if (key == "number")
            found.number = textValue(value);
        else if (key == "status")
            found.status = textValue(value);
        else if (withAmounts && key.ends_with("_paise"))
            appendAmount(key, value, found.amounts);
        return true;
    });
    return found;
}

namespace {

RentalParties partiesInText(const RecordObject& record, bool withAmounts)
{
    RentalFields found = rentalFieldsInText(record, withAmounts);
    RentalParties parties;
    // The same order of preference as rentalParties(const Json&), so both routes give the same
    // texts for the same record.
    parties.customer = firstNonEmpty({&found.fullName, &found.name, &found.flatName});
    parties.mobile = firstNonEmpty({&found.nestedMobile, &found.flatMobile, &found.topMobile});
    parties.machine = firstNonEmpty({&found.machineName, &found.flatMachine});
    parties.machineCode = found.machineCode;
    parties.number = std::move(found.number);
    parties.status = std::move(found.status);
    parties.amounts = std::move(found.amounts);
    return parties;
}

} // namespace

// Read where the record's text holds it, as rentalParties reads its value: no value is built, whatever
// the record's size.
RentalParties rentalParties(const ShopRecord& rental) { return partiesInText(rental.raw(), true); }

// Amounts are not read here because whoAndWhat does not use them, which skips the labelling work.
std::string rentalPartiesText(const RecordObject& record) { return partiesInText(record, false).whoAndWhat(); }

std::string rentalCardThirdLine(const RecordObject& record) { return partiesInText(record, true).cardThirdLine(); }

} // namespace kelbrook
