/*
 * Checks rentalParties, which reads who rented which machine from nested objects or flat keys, and
 * the lines built from it: whoAndWhat for the card, factsLine with the status and paise amounts
 * shown as rupees, and handoffLine led by the rental number. Every shape is read both from the
 * Json value and from a ShopRecord, and both readings must agree. rentalPartiesText must also
 * equal whoAndWhat, so the list filter searches what the card shows. Values of the wrong JSON type
 * are dropped, not converted.
 */
#include "core/records/rental_parties.h"

#include <gtest/gtest.h>

#include <string>

namespace kelbrook {
namespace {

// One rental shape and its three expected lines; an empty string means that line is blank.
struct Shape {
    const char* name;
    const char* json;
    std::string whoAndWhat;
    std::string factsLine;
    std::string handoffLine;
};

TEST(RentalParties, ReadsNestedAndFlatShapes)
{
    // A blank full_name falls back to name, which is trimmed. Nested objects win over flat keys.
    // -5050 paise shows as -₹50.50, with the sign before the rupee sign. handoffLine drops the
    // mobile and the machine code that whoAndWhat shows. A number given as 7, and text under a
    // _paise key, give nothing.
    const Shape shapes[] = {
        {"nested customer and machine with code",
         R"({"id":3001,"number":"RN-PN-1001","customer":{"id":1,"full_name":"Suresh Joshi","mobile":"+917129135379"},
             "equipment":{"id":2,"name":"Bosch GSB 550 Impact Drill","code":"EQ-PN-0001"},"status":"READY_FOR_RENT",
             "daily_rate_paise":25000,"rent_paise":75000,"deposit_paise":300000})",
         "Suresh Joshi · +917129135379 · Bosch GSB 550 Impact Drill (EQ-PN-0001)",
         "READY_FOR_RENT · Daily Rate ₹250.00 · Rent ₹750.00 · Deposit ₹3,000.00",
         "RN-PN-1001 · Suresh Joshi · Bosch GSB 550 Impact Drill"},
        {"nested name when full_name is blank, machine without code",
         R"({"number":"RN-2","customer":{"full_name":"  ","name":" Amit Rao "},"equipment":{"name":"Saw"}})",
         "Amit Rao · Saw", "", "RN-2 · Amit Rao · Saw"},
        {"flat names and mobile",
         R"({"number":"RN-3","customer_name":"Meera Iyer","customer_mobile":"+919876543210",
             "equipment_name":"Mixer","status":"ACTIVE"})",
         "Meera Iyer · +919876543210 · Mixer", "ACTIVE", "RN-3 · Meera Iyer · Mixer"},
        {"nested wins over flat",
         R"({"customer":{"full_name":"Nested"},"customer_name":"Flat","equipment":{"name":"N"},"equipment_name":"F"})",
         "Nested · N", "", "Nested · N"},
        {"no customer, no machine", R"({"number":"RN-4","status":"ACTIVE","rent_paise":-5050})", "",
         "ACTIVE · Rent -₹50.50", "RN-4"},
        {"wrong types are left out",
         R"({"number":7,"customer":"Suresh","equipment":[1],"customer_name":5,"rent_paise":"750","deposit_paise":true})",
         "", "", ""},
        {"escaped text", R"({"customer_name":"Ra\u0301ma \"Bhau\"","equipment_name":" Saw\t"})",
         "Ra\u0301ma \"Bhau\" · Saw", "", "Ra\u0301ma \"Bhau\" · Saw"},
        {"not an object", R"([1,2])", "", "", ""},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        // First reading: straight from the Json value.
        const RentalParties parties = rentalParties(Json::parse(shape.json));
        EXPECT_EQ(parties.whoAndWhat(), shape.whoAndWhat);
        // The list filter's reading of the record's text agrees.
        EXPECT_EQ(rentalPartiesText(ShopRecord::fromJson(Json::parse(shape.json)).raw()), shape.whoAndWhat);
        EXPECT_EQ(parties.factsLine(), shape.factsLine);
        EXPECT_EQ(parties.handoffLine(), shape.handoffLine);
        // A record's parties, read from its text, are the value's.
        const RentalParties ofRecord = rentalParties(ShopRecord::fromJson(Json::parse(shape.json)));
        EXPECT_EQ(ofRecord.whoAndWhat(), shape.whoAndWhat);
        EXPECT_EQ(ofRecord.factsLine(), shape.factsLine);
        EXPECT_EQ(ofRecord.handoffLine(), shape.handoffLine);
        // cardThirdLine is not pinned to a text here, only to agreement between the two readings.
        EXPECT_EQ(ofRecord.cardThirdLine(), parties.cardThirdLine());
    }
}

TEST(RentalParties, LongNamesStayWholeAndRecordsReadTheSame)
{
    // A name of over 400 characters, so any cut to a fixed width would show in every line.
    const std::string longName = "Shri " + std::string(400, 'a') + " Joshi";
    // Built in code rather than parsed, and read through a ShopRecord.
    const Json rental = {{"id", 1},
                         {"number", "RN-9"},
                         {"customer", {{"full_name", longName}}},
                         {"equipment", {{"name", "Drill"}, {"code", "EQ-1"}}}};
    const RentalParties parties = rentalParties(ShopRecord::fromJson(rental));
    EXPECT_EQ(parties.customer, longName);
    EXPECT_EQ(parties.whoAndWhat(), longName + " · Drill (EQ-1)");
    EXPECT_EQ(parties.handoffLine(), "RN-9 · " + longName + " · Drill");
}

TEST(RentalParties, TitleAndSubtitleRulesAreUnchanged)
{
    const ShopRecord record = ShopRecord::fromJson(Json::parse(
        R"({"id":3001,"number":"RN-PN-1001","customer":{"full_name":"Suresh Joshi"},"status":"READY_FOR_RENT",
            "rent_paise":75000,"deposit_paise":300000})"));
    // The generic ShopRecord rules still apply: the number is the title, and the subtitle holds
    // the status and amounts without the labels that factsLine adds.
    EXPECT_EQ(record.title(), "RN-PN-1001");
    EXPECT_EQ(record.subtitle(), "READY_FOR_RENT · ₹750.00 · ₹3,000.00");
}

} // namespace
} // namespace kelbrook
