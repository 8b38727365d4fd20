/*
 * Checks the record search filter. recordMatchesText trims the query and compares it, ignoring
 * case, with the searchable text of a record, whether the record nests customer and equipment
 * objects or keeps flat customer_ and equipment_ keys. A query made of digits and separators also
 * finds a mobile written without the spaces, dashes or plus sign. recordSearchText gives the text
 * that a RecordNeedle looks through.
 */
#include "core/records/record_filter.h"

#include <gtest/gtest.h>

namespace kelbrook {
namespace {

TEST(RecordFilter, RecordMatchesTextIgnoringCase)
{
    // Nested shape: customer and equipment are objects, and the equipment's QR text holds its
    // code.
    const ShopRecord nested = ShopRecord::fromJson(Json::parse(
        R"({"id":1,"number":"RN-PN-1001","status":"READY_FOR_RENT","customer":{"full_name":"Suresh Jöshi",
            "mobile":"+917129135379"},"equipment":{"name":"Bosch GSB 550","code":"EQ-PN-0001",
            "qr_text":"KR:1:EQ-PN-0001:2473"}})"));
    // Flat shape: the names and the mobile are top-level keys, with no status, code or QR text, so
    // the status, code and QR needles match only the nested record.
    const ShopRecord flat = ShopRecord::fromJson(Json::parse(
        R"({"id":2,"number":"RN-PN-1002","customer_name":"Asha Rao","customer_mobile":"+919820012345",
            "equipment_name":"Tile Cutter"})"));
    struct Case {
        const char* text;
        bool nested, flat;
    };
    // The "1001" needle matches only the nested record because the flat number ends in 1002.
    // "98200 1234 6" fails because its digits, 9820012346, differ from the flat mobile in the last
    // place.
    const Case cases[] = {
        {"", true, true},
        {"   ", true, true},
        {"rn-pn-100", true, true},
        {"1001", true, false},
        {"  SURESH jöSHI ", true, false}, // white space around it ignored, letters in any case
        {"JÖSHI", true, false},
        {"7129135379", true, false},
        {"eq-pn-0001", true, false},
        {"bosch", true, false},
        {"asha", false, true},
        {"tile", false, true},
        {"ready_for", true, false}, // the status is in the subtitle
        {"Suresh Rao", false, false},
        // The mobile, however the clerk writes it.
        {"71291 35379", true, false},
        {"+91 71291 35379", true, false},
        {"+91-7129-135379", true, false},
        {"917129135379", true, false},
        {"98200 12345", false, true},
        {"98200 1234 6", false, false},
        // The machine's QR label text, and its code inside it.
        {"kr:1:eq-pn-0001:2473", true, false},
        {"KR:1:EQ-PN-0001", true, false},
        // Nothing joins two of the texts.
        {"Jöshi+917129135379", false, false},
    };
    // Each needle is tried on both shapes, and the streamed text names the case that failed.
    for (const Case& c : cases) {
        EXPECT_EQ(recordMatchesText(nested, c.text), c.nested) << c.text;
        EXPECT_EQ(recordMatchesText(flat, c.text), c.flat) << c.text;
    }
}

TEST(RecordFilter, ANeedleIsLookedForInTheSearchTextOfARecord)
{
    const ShopRecord customer =
        ShopRecord::fromJson(Json::parse(R"({"id":9,"full_name":"Veve Vuz","mobile":"+919876543210","city":"Pune"})"));
    // Title, then subtitle, then mobile, one per line. The mobile shows up twice because the
    // subtitle also holds it, and the newlines keep a needle from matching across two texts.
    EXPECT_EQ(recordSearchText(customer), "Veve Vuz\n+919876543210 · Pune\n+919876543210");
    // The spaced digits still find the unspaced mobile.
    EXPECT_TRUE(RecordNeedle("98765 43210").isHeldBy(recordSearchText(customer)));
    EXPECT_TRUE(RecordNeedle("pune").isHeldBy(recordSearchText(customer)));
    EXPECT_FALSE(RecordNeedle("mumbai").isHeldBy(recordSearchText(customer)));
    // A needle of only white space counts as empty.
    EXPECT_TRUE(RecordNeedle(" ").isEmpty());
}

} // namespace
} // namespace kelbrook
