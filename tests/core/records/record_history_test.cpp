/*
 * Checks how recordKind sorts JSON values by the keys they hold, and how rentalHistory gathers the
 * rentals that belong to a customer or a machine, newest first. The records helper turns a JSON
 * array into ShopRecords, and numbers maps them back to their titles, so each expectation reads as
 * a list of rental numbers. A customer is matched by id, and its mobile counts only for rentals
 * that name no customer id. A machine is matched by id, else by code. A rental, an object without
 * id or mobile, and null all give an empty history.
 */
#include "core/records/record_history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelbrook {
namespace {

// One ShopRecord per array element, in the array's order.
std::vector<ShopRecord> records(const char* jsonArray)
{
    std::vector<ShopRecord> out;
    for (const Json& object : Json::parse(jsonArray))
        out.push_back(ShopRecord::fromJson(object));
    return out;
}

// A rental with a number takes that number as its title, so this yields rental numbers in order.
std::vector<std::string> numbers(const std::vector<ShopRecord>& rentals)
{
    std::vector<std::string> out;
    for (const ShopRecord& r : rentals)
        out.emplace_back(r.title());
    return out;
}

TEST(RecordHistory, TellsRecordsApartByTheirShape)
{
    struct Case {
        const char* json;
        RecordKind kind;
    };
    // In these cases a number with both a customer and an equipment, nested or flat, is a rental.
    // A number with only one party, as in PAY-1 and MO-1, is other, and so are a bare id and a
    // non-object.
    const Case cases[] = {
        {R"({"number":"RN-1","customer":{"id":1},"equipment":{"id":2}})", RecordKind::rental},
        {R"({"number":"BK-1","customer_name":"Abdul","equipment_name":"Saw"})", RecordKind::rental},
        {R"({"id":1001,"full_name":"Suresh Joshi","mobile":"+917129135379"})", RecordKind::customer},
        {R"({"id":2001,"code":"EQ-PN-0001","name":"Drill","qr_text":"KR:1"})", RecordKind::machine},
        {R"({"number":"PAY-1","customer_name":"Sanjay","rental_number":"RN-5"})", RecordKind::other},
        {R"({"number":"MO-1","equipment":{"id":2}})", RecordKind::other},
        {R"({"id":7})", RecordKind::other},
        {R"("text")", RecordKind::other},
    };
    for (const Case& c : cases)
        EXPECT_EQ(recordKind(Json::parse(c.json)), c.kind) << c.json;
}

// Shared rentals. Customer 1001 appears in RN-1, RN-3 and RN-5. RN-4 names no ids, only a customer
// mobile. PAY-6 has no equipment, and RN-5 is dated by created_at instead of starts_at.
const char* const kRentals = R"([
  {"id":1,"number":"RN-1","customer":{"id":1001,"full_name":"A"},"equipment":{"id":2001,"code":"EQ-1"},"starts_at":"2026-12-01"},
  {"id":2,"number":"RN-2","customer":{"id":1002,"full_name":"B"},"equipment":{"id":2001,"code":"EQ-1"},"starts_at":"2026-12-10"},
  {"id":3,"number":"RN-3","customer":{"id":1001,"full_name":"A"},"equipment":{"id":2002,"code":"EQ-2"},"starts_at":"2026-12-15"},
  {"id":4,"number":"RN-4","customer_name":"A","customer_mobile":"+917129135379","equipment_name":"Saw"},
  {"id":5,"number":"RN-5","customer":{"id":1001,"full_name":"A"},"equipment":{"id":2003},"created_at":"2026-12-05T10:00:00Z"},
  {"id":6,"number":"PAY-6","customer":{"id":1001},"amount_paise":100}
])";

TEST(RecordHistory, ACustomersRentalsNewestFirstByIdElseByMobile)
{
    const std::vector<ShopRecord> rentals = records(kRentals);
    // RN-3 starts latest. RN-5 is placed by its created_at between RN-3 and RN-1. RN-4 is found by
    // mobile and has no date, so it comes last. PAY-6 is left out.
    EXPECT_EQ(numbers(rentalHistory(Json::parse(R"({"id":1001,"full_name":"A","mobile":"+917129135379"})"), rentals)),
              (std::vector<std::string>{"RN-3", "RN-5", "RN-1", "RN-4"}));
    // The id given as text matches a number id; the mobile matches only rentals that name no id.
    EXPECT_EQ(numbers(rentalHistory(Json::parse(R"({"id":"1002","full_name":"B","mobile":"+917129135379"})"), rentals)),
              (std::vector<std::string>{"RN-2", "RN-4"}));
    // An id that no rental names, and no mobile to fall back on.
    EXPECT_TRUE(rentalHistory(Json::parse(R"({"id":9999,"full_name":"Z"})"), rentals).empty());
}

TEST(RecordHistory, AMachinesRentalsByIdElseByCode)
{
    const std::vector<ShopRecord> rentals = records(kRentals);
    // Machine 2001 is in RN-1 and RN-2; RN-2 starts later, so it is first.
    EXPECT_EQ(numbers(rentalHistory(Json::parse(R"({"id":2001,"code":"EQ-1","name":"Drill"})"), rentals)),
              (std::vector<std::string>{"RN-2", "RN-1"}));
    // The equipment object has a code but no id, so only the code can link it to the machine.
    const std::vector<ShopRecord> byCode =
        records(R"([{"number":"RN-7","customer_name":"C","equipment":{"name":"Saw","code":"EQ-9"}}])");
    EXPECT_EQ(numbers(rentalHistory(Json::parse(R"({"code":"EQ-9"})"), byCode)), (std::vector<std::string>{"RN-7"}));
}

TEST(RecordHistory, OtherRecordsHaveNoHistory)
{
    const std::vector<ShopRecord> rentals = records(kRentals);
    // A rental has no history of its own, even though it holds customer and equipment ids.
    EXPECT_TRUE(
        rentalHistory(Json::parse(R"({"number":"RN-1","customer":{"id":1001},"equipment":{"id":2001}})"), rentals)
            .empty());
    // A customer-like object without id or mobile, and a JSON null, both give nothing.
    EXPECT_TRUE(rentalHistory(Json::parse(R"({"full_name":"No id, no mobile"})"), rentals).empty());
    EXPECT_TRUE(rentalHistory(Json::parse("null"), rentals).empty());
}

} // namespace
} // namespace kelbrook
