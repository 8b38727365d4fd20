/*
 * Checks the return reminder. rentalDueDate picks the due date, reminderMessage writes the text
 * for the customer, whatsappLink wraps that text in a chat link to the customer's mobile, and
 * rentalAwaitsReturn says whether a reminder applies at all. The message is built from the shop
 * name, the rental and today as ISO text. It switches to overdue wording once today is past the
 * due date or the status says OVERDUE. Parts the rental lacks are left out of the sentence, not
 * shown blank.
 */
#include "core/records/rental_reminder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kelbrook {
namespace {

// Shared rental with a nested customer and machine, used by the message and link tests.
const char* const kRental = R"({"id":3001,"number":"RN-PN-1001","status":"ACTIVE",
    "customer":{"id":1001,"full_name":"Suresh Joshi","mobile":"+917129135379"},
    "equipment":{"id":2001,"name":"Bosch GSB 550 Impact Drill","code":"EQ-PN-0001"},
    "starts_at":"2026-12-15","ends_at":"2026-12-18"})";

TEST(RentalReminder, DueDateIsTheFirstIsoDateOfDueDateDueAtOrEndsAt)
{
    struct Case {
        const char* json;
        std::string due;
    };
    // The first of due_date, due_at and ends_at that starts with an ISO date wins. Only the date
    // part of due_at is kept, with no shift to shop time. Numbers, other date formats and
    // non-objects give an empty string.
    const Case cases[] = {
        {R"({"ends_at":"2026-12-18"})", "2026-12-18"},
        {R"({"due_at":"2026-12-19T18:30:00Z","ends_at":"2026-12-18"})", "2026-12-19"},
        {R"({"due_date":"2026-12-20","due_at":"2026-12-19T18:30:00Z"})", "2026-12-20"},
        {R"({"due_date":"tomorrow","ends_at":"2026-12-18"})", "2026-12-18"},
        {R"({"ends_at":20261218})", ""},
        {R"({"ends_at":"18/12/2026"})", ""},
        {R"([1,2])", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rentalDueDate(Json::parse(c.json)), c.due) << c.json;
}

TEST(RentalReminder, MessageNamesShopNumberMachineAndDueDate)
{
    const Json rental = Json::parse(kRental);
    // The ISO due date is written as day/month/year, and a today before it keeps the "is due back"
    // wording.
    EXPECT_EQ(reminderMessage("Sharma Tools & Equipment Rentals", rental, "2026-12-17"),
              "Namaste Suresh Joshi, this is Sharma Tools & Equipment Rentals. Rental RN-PN-1001 (Bosch GSB 550 "
              "Impact Drill) is due back on 18/12/2026. Please return it on time or call us. Thank you.");
    // Due today is not overdue yet; a day later it is, and so is a rental the service calls overdue.
    EXPECT_NE(reminderMessage("S", rental, "2026-12-18").find("is due back on 18/12/2026"), std::string::npos);
    EXPECT_NE(reminderMessage("S", rental, "2026-12-19").find("was due back on 18/12/2026. Please return it as soon"),
              std::string::npos);
    // OVERDUE alone gives the overdue wording, even with an empty today.
    Json overdue = rental;
    overdue["status"] = "OVERDUE";
    EXPECT_NE(reminderMessage("S", overdue, "").find("was due back on"), std::string::npos);
}

TEST(RentalReminder, MessageLeavesOutWhatTheRentalDoesNotHold)
{
    // A blank shop name drops the "this is" clause, no customer drops the name after Namaste, and
    // no due date gives "due back soon".
    EXPECT_EQ(reminderMessage("  ", Json::parse(R"({"number":"RN-9"})"), "2026-12-17"),
              "Namaste, Rental RN-9 is due back soon. Please return it on time or call us. Thank you.");
    // Without a number or a due date, an overdue rental still gets a whole sentence.
    EXPECT_EQ(reminderMessage("Shop", Json::parse(R"({"status":"OVERDUE"})"), ""),
              "Namaste, this is Shop. Rental is overdue. Please return it as soon as you can or call us. Thank you.");
}

TEST(RentalReminder, LinkOpensAChatWithTheIndianMobileAndTheEncodedMessage)
{
    const Json rental = Json::parse(kRental);
    // The mobile loses its plus sign. The message is percent-encoded by UTF-8 bytes, with spaces
    // as %20 and the Devanagari letters as three bytes each.
    EXPECT_EQ(whatsappLink(rental, "Due 18/12 & thanks, श्री"),
              "https://wa.me/917129135379?text=Due%2018%2F12%20%26%20thanks%2C%20%E0%A4%B6%E0%A5%8D%E0%A4%B0%E0%A5%80");

    struct Case {
        const char* json;
        std::optional<std::string> link;
    };
    // The mobile is read from customer_mobile, mobile or the nested customer. Spaces, dashes and
    // the plus sign are dropped, and ten digits gain the 91 prefix. An Indian number whose first
    // digit after 91 is 5, a foreign prefix, or no mobile gives no link.
    const Case cases[] = {
        {R"({"customer_mobile":"98220 10900"})", "https://wa.me/919822010900?text=hi"},
        {R"({"mobile":"+91 98220-10900"})", "https://wa.me/919822010900?text=hi"},
        {R"({"customer":{"mobile":"+915822010900"}})", std::nullopt}, // not a mobile number
        {R"({"customer":{"mobile":"+4479460000"}})", std::nullopt},
        {R"({"number":"RN-1"})", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(whatsappLink(Json::parse(c.json), "hi"), c.link) << c.json;
}

TEST(RentalReminder, ClosedRentalsAwaitNoReturn)
{
    // These closed statuses end the wait. The open statuses listed next, and an empty status,
    // still await return.
    for (const char* status : {"RETURNED", "CLOSED", "COMPLETED", "CANCELLED"})
        EXPECT_FALSE(rentalAwaitsReturn(Json{{"status", status}})) << status;
    for (const char* status : {"ACTIVE", "OVERDUE", "READY_FOR_RENT", "RETURN_REQUESTED", ""})
        EXPECT_TRUE(rentalAwaitsReturn(Json{{"status", status}})) << status;
}

} // namespace
} // namespace kelbrook
