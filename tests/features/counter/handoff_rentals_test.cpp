#include "features/counter/handoff_rentals.h"

#include <gtest/gtest.h>

namespace kelbrook {
namespace {

ShopRecord record(const char* json) { return ShopRecord::fromJson(Json::parse(json)); }

TEST(HandoffRentals, EachDirectionListsItsStatusesInTheListsOrder)
{
    const std::vector<ShopRecord> rentals = {
        record(R"({"id":1,"status":"READY_FOR_RENT"})"),
        record(R"({"id":2,"status":"ACTIVE"})"),
        record(R"({"id":3,"status":"EXTENSION_REQUESTED"})"),
        record(R"({"id":4,"status":"OVERDUE"})"),
        record(R"({"id":5,"status":"RETURN_REQUESTED"})"),
        record(R"({"id":6,"status":"RETURNED"})"),
        record(R"({"id":7})"),
        record(R"({"id":8,"status":null})"),
        record(R"({"id":9,"status":"ready_for_rent"})"),
        // A nested status is the machine's, not the rental's.
        record(R"({"id":10,"equipment":{"status":"READY_FOR_RENT"},"status":"RETURNED"})"),
    };
    const auto ids = [](const std::vector<ShopRecord>& records) {
        std::vector<std::string> out;
        for (const ShopRecord& r : records)
            out.emplace_back(r.id());
        return out;
    };
    EXPECT_EQ(ids(handoffRentals(rentals, true)), (std::vector<std::string>{"1"}));
    EXPECT_EQ(ids(handoffRentals(rentals, false)), (std::vector<std::string>{"2", "3", "4", "5"}));
}

TEST(HandoffRentals, ACodeFindsTheRentalsOfItsMachineByCodeOrQrTextOrTheSavedEquipmentList)
{
    const std::vector<ShopRecord> rentals = {
        record(R"({"id":1,"equipment":{"id":21,"code":"EQ-1","qr_text":"KR:1:EQ-1:AB"}})"),
        record(R"({"id":2,"equipment":{"id":22,"code":"EQ-2"}})"),
        record(R"({"id":3,"equipment":{"id":22,"code":"EQ-2"}})"),
        record(R"({"id":4,"equipment_id":23,"equipment_name":"Saw"})"),
        record(R"({"id":5,"equipment":{"id":24,"name":"Drill"}})"),
    };
    const std::vector<ShopRecord> equipment = {
        record(R"({"id":22,"code":"EQ-2","qr_text":"KR:1:EQ-2:CD"})"),
        record(R"({"id":23,"code":"EQ-3","qr_text":"KR:1:EQ-3:EF"})"),
        record(R"({"id":24,"code":"EQ-4","qr_text":"KR:1:EQ-4:GH"})"),
        record(R"({"id":25,"code":"EQ-5","qr_text":"KR:1:EQ-5:IJ"})"),
    };
    struct Case {
        const char* code;
        std::vector<std::string> ids;
        const char* machine;
    };
    const Case cases[] = {
        {"EQ-1", {"1"}, "EQ-1"},
        {"  eq-1 ", {"1"}, "EQ-1"},           // white space and case
        {"KR:1:EQ-1:AB", {"1"}, "EQ-1"},      // the rental's own QR text
        {"EQ-2", {"2", "3"}, "EQ-2"},         // two rentals of one machine
        {"KR:1:EQ-2:CD", {"2", "3"}, "EQ-2"}, // the list's QR text, matched by id or code
        {"KR:1:EQ-3:EF", {"4"}, "EQ-3"},      // a flat "equipment_id"
        {"kr:1:eq-4:gh", {"5"}, "EQ-4"},      // a nested machine without a code, by its id
        {"KR:1:EQ-5:IJ", {}, "EQ-5"},         // a machine with no such rental
        {"EQ-9", {}, "EQ-9"},                 // unknown: named as given
        {"EQ", {}, "EQ"},                     // a part of a code is not the code
        {"", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const MachineRentals found = rentalsOfMachine(rentals, c.code, equipment);
        EXPECT_EQ(found.rentalIds, c.ids);
        EXPECT_EQ(found.machine, c.machine);
    }
}

} // namespace
} // namespace kelbrook
