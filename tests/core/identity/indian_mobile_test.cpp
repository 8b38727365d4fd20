#include "core/identity/indian_mobile.h"

#include <gtest/gtest.h>

#include <exception>
#include <string>

namespace kelbrook {
namespace {

constexpr const char* kRefused = "Mobile number must be an Indian mobile number.";

struct MobileCase {
    std::string typed;
    std::string stored;
};

TEST(IndianMobile, AcceptsEveryTypedFormOfATenDigitNumber)
{
    const MobileCase cases[] = {
        {"98765 43210", "+919876543210"},
        {"+91 98765 43210", "+919876543210"},
        {"919876543210", "+919876543210"},
        {"9876-543-210", "+919876543210"},
        {"+91-87654-32109", "+918765432109"},
        {"+9198765432", "+919198765432"}, // ten digits: a local number beginning with 9
        {"(+91) 70000 00000", "+917000000000"},
        {"6000000000", "+916000000000"},
        {"tel: 9876543210 ", "+919876543210"}, // letters are dropped
        {"\xEF\xBB\xBF"
         "98765\xC2\xA0"
         "43210",
         "+919876543210"}, // BOM and no-break space
        {"98765\xFF"
         "43210",
         "+919876543210"}, // invalid UTF-8 byte
    };
    for (const auto& c : cases) {
        EXPECT_EQ(indianMobile(c.typed), c.stored) << c.typed;
        EXPECT_EQ(indianMobileIssue(c.typed), std::nullopt) << c.typed;
    }
}

TEST(IndianMobile, RefusesEverythingElseWithOneMessage)
{
    const std::string refused[] = {
        "",
        "09876543210", // eleven digits; a trunk zero is not removed
        "5876543210",  // first digit below 6
        "0876543210",
        "91987654321",    // eleven digits
        "9198765432101",  // thirteen digits
        "915876543210",   // twelve digits with the prefix, but the local part starts with 5
        "929876543210",   // twelve digits without the "91" prefix
        "00919876543210", // international dialling prefix is not recognised
        "987654321",
        "+91",
        "mobile",
        "\xD9\xA9\xD9\xA8\xD9\xA7\xD9\xA6\xD9\xA5\xD9\xA4\xD9\xA3\xD9\xA2\xD9\xA1\xD9\xA0", // Arabic-Indic digits
        std::string(10000, '9'),
    };
    for (const auto& typed : refused) {
        EXPECT_EQ(indianMobileIssue(typed), std::string(kRefused)) << typed.substr(0, 40);
        try {
            indianMobile(typed);
            ADD_FAILURE() << "accepted: " << typed.substr(0, 40);
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), kRefused);
        }
    }
    EXPECT_THROW(indianMobile("12345"), MobileFormatError);
}

} // namespace
} // namespace kelbrook
