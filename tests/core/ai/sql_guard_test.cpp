#include "core/ai/sql_guard.h"

#include <gtest/gtest.h>

#include <string>

namespace kelbrook {
namespace {

struct GuardCase {
    std::string text;
    bool sql;
};

void expectCases(std::initializer_list<GuardCase> cases)
{
    for (const GuardCase& c : cases)
        EXPECT_EQ(looksLikeSql(c.text), c.sql) << "text: " << c.text;
}

TEST(LooksLikeSql, TheThreeMarksAnywhere)
{
    expectCases({
        {"a;b", true},
        {"AB--12", true},
        {"x /* y", true},
        {"PN-0001--B", true},
        {"₹500;", true},
        {"a-b-c", false},
        {"x / * y", false},
        {"*/", false},
        {"", false},
    });
}

TEST(LooksLikeSql, TheWordPatternOnTheLowerCasedText)
{
    expectCases({
        {"select * from t", true},
        {"Drop TABLE x", true},
        {"SELECT full_name FROM customers", true},
        {"SeLeCt name FrOm t", true},
        {"insert coin into slot", true},
        {"update the set", true},
        {"union all select", true},
        {"select x select", true},
        {"delete from", true},
        {"alter table", true},
        {"select", false},
        {"SELECT", false},
        {"from", false},
        {"selection from the list", false},
        {"updates", false},
        {"select from", true},
        {"selectfrom", false},
        {"select_from t", false},
        {"from x select", false},
        {"select1 from", false},
        {"select from1", false},
        {"drop 9from", false},
        {"(select)(from)", true},
        {"drop.table", true},
        {"x=select,y=from", true},
    });
}

// Only the ASCII letters, digits and "_" are word characters, whatever the script around them.
TEST(LooksLikeSql, NonAsciiTextAroundAndBetweenTheWords)
{
    expectCases({
        {"éselect x fromé", true},
        {"selectéfrom", true},
        {"select·from", true},
        {"селект select привет from мир", true},
        {"दिखाओ select सब from सूची", true},
        {"select ₹ from", true},
        {"select 😀 from", true},
        {"select😀from", true},
        {"ＳＥＬＥＣＴ x ＦＲＯＭ y", false}, // full-width letters are not ASCII, lower-cased or not
        {"ÉSELECT X FROMÉ", true},
        {"Çselect ßfrom", true},
        {"naïve selection from", false},
        {"İNSERT COIN INTO SLOT", false}, // U+0130 lower-cases to "i" and a combining dot
        {"insert coin İnto slot", false},
        {"\xff select \xfe from", true}, // invalid bytes read as U+FFFD, a non-word character
    });
}

// "." stops at LF, CR, U+2028 and U+2029 only; other breaks and spaces are ordinary characters.
TEST(LooksLikeSql, TheWordsMustStandOnOneLine)
{
    expectCases({
        {"select\nfrom", false},
        {"select x\nfrom y", false},
        {"select x\rfrom y", false},
        {"select x\r\nfrom y", false},
        {"select x\u2028from y", false},
        {"select x\u2029from y", false},
        {"SELECT X\u2028FROM Y", false},
        {"select x\u0085from y", true}, // NEL is no ECMAScript line terminator
        {"select x\vfrom y", true},
        {"select x\ffrom y", true},
        {"select\tfrom", true},
        {"select\u00a0from", true},
        {"first line\nselect name from t", true},
        {"select a\nb select c from d", true},
        {"select\nselect from", true},
        {"select x from\ny", true},
    });
}

} // namespace
} // namespace kelbrook
