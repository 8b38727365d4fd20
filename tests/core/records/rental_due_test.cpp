/*
 * Checks shopLocalDate, which reads an ends_at text and names its calendar day in the shop's time
 * zone, and rentalDue, which builds the due line of a rental card. Times with Z or an offset are
 * moved to +05:30. Times without one are taken as shop time. Text that is not a real date gives no
 * value.
 */
#include "core/records/rental_due.h"

#include <gtest/gtest.h>

namespace kelbrook {
namespace {

TEST(RentalDue, TheDueDateIsTheShopsLocalDateOfEndsAt)
{
    struct Case {
        const char* endsAt;
        const char* date; // empty: no due date
    };
    // 18:29:59Z is 23:59:59 at +05:30, one second before the day turns. 01:00 at +09:00 is 16:00Z
    // on the day before, which is 21:30 in the shop. Fractional seconds are accepted.
    const Case cases[] = {
        {"2026-12-18", "18 Dec 2026"},
        {"2026-12-18T10:00:00Z", "18 Dec 2026"},
        {"2026-12-18T18:29:59Z", "18 Dec 2026"},
        {"2026-12-18T18:30:00Z", "19 Dec 2026"}, // midnight in India
        {"2026-12-18T23:00:00+05:30", "18 Dec 2026"},
        {"2026-12-19T01:00:00+09:00", "18 Dec 2026"},
        {"2026-12-18T23:59:00", "18 Dec 2026"}, // no offset: the shop's own time
        {"2026-12-18T10:00:00.250Z", "18 Dec 2026"},
        {"2026-02-30", ""},
        {"tomorrow", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.endsAt);
        const std::optional<std::string> date = shopLocalDate(c.endsAt);
        EXPECT_EQ(date.value_or(""), c.date);
    }
}

TEST(RentalDue, ARentalsCardLineNamesTheDueDateAndMarksOverdue)
{
    // OVERDUE puts the mark in front and lowers "due". No ends_at, a numeric ends_at and a null
    // one give no due value at all.
    const auto due = [](const char* json) { return rentalDue(ShopRecord::fromJson(Json::parse(json))); };
    EXPECT_EQ(due(R"({"id":1,"status":"ACTIVE","ends_at":"2026-12-18"})")->line(), "Due 18 Dec 2026");
    EXPECT_EQ(due(R"({"id":1,"status":"OVERDUE","ends_at":"2026-12-14"})")->line(), "OVERDUE · due 14 Dec 2026");
    EXPECT_FALSE(due(R"({"id":1,"status":"OVERDUE"})"));
    EXPECT_FALSE(due(R"({"id":1,"ends_at":20261218})"));
    EXPECT_FALSE(due(R"({"id":1,"ends_at":null})"));
}

} // namespace
} // namespace kelbrook
