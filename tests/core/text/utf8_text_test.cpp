/*
 * Checks the UTF-8 helpers: trimText removing Unicode white space from both ends while treating
 * any broken byte sequence as ordinary text, three percent-encoders that differ in which bytes
 * they keep and how a space is written, and the strict decoder. TrimCase serves as the input and
 * expected output pair for every table.
 */
#include "core/text/utf8_decode.h"
#include "core/text/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kelbrook {
namespace {

struct TrimCase {
    std::string in;
    std::string out;
};

TEST(TrimText, RemovesUnicodeWhiteSpaceFromBothEndsOnly)
{
    // U+200B and a leading byte order mark both look blank, yet only the byte order mark is
    // removed; the cases pin both outcomes.
    const TrimCase cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"  abc  ", "abc"},
        {"\t\n\v\f\r abc \r\n", "abc"},
        {"   ", ""},
        {"a  b", "a  b"},                 // inner space stays
        {"\xC2\xA0Veve\xC2\xA0", "Veve"}, // U+00A0 no-break space
        {"\xC2\x85x\xC2\x85", "x"},       // U+0085 next line
        {"\xE1\x9A\x80x", "x"},           // U+1680 ogham space mark
        {"\xE2\x80\x80\xE2\x80\x8A"
         "x"
         "\xE2\x80\xAF",
         "x"},                              // U+2000, U+200A, U+202F
        {"\xE2\x80\xA8x\xE2\x80\xA9", "x"}, // U+2028, U+2029
        {"\xE2\x81\x9Fx\xE3\x80\x80", "x"}, // U+205F, U+3000 ideographic space
        {"\xEF\xBB\xBF"
         "EQ-9",
         "EQ-9"},                                                   // U+FEFF byte order mark
        {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"}, // U+200B is not White_Space
        {" \xE2\x82\xB9"
         "5 ",
         "\xE2\x82\xB9"
         "5"}, // non-ASCII text kept whole
    };
    for (const auto& c : cases)
        EXPECT_EQ(trimText(c.in), c.out) << "input: " << c.in;
}

TEST(TrimText, InvalidBytesAreNeverWhiteSpace)
{
    // A space beside a broken sequence is still trimmed while the broken bytes stay: in "\xC2 "
    // the lead byte does not absorb the space, which matches the decoder reporting such a byte as
    // invalid with length 1.
    const TrimCase cases[] = {
        {" \xFF ", "\xFF"},
        {"\xC2 ", "\xC2"},                                // cut-off lead byte followed by a space
        {" \xA0", "\xA0"},                                // a lone continuation byte is not U+00A0
        {"\xC0\xA0x", "\xC0\xA0x"},                       // overlong form of a space
        {"x \xE2\x80", "x \xE2\x80"},                     // truncated U+2000 at the end
        {"\xED\xA0\x80 ", "\xED\xA0\x80"},                // surrogate
        {std::string("\0 a", 3), std::string("\0 a", 3)}, // NUL is not white space
    };
    for (const auto& c : cases)
        EXPECT_EQ(trimText(c.in), c.out);
}

TEST(EncodeQueryComponent, KeepsUnreservedAndPercentEncodesEveryOtherByte)
{
    // Hex digits are upper case. The literal "\xFF\x00" ends at its NUL, so that input is one
    // byte; the next case spells out the length to show a NUL becomes %00.
    const TrimCase cases[] = {
        {"", ""},
        {"AZaz09-_.~", "AZaz09-_.~"},
        {"EQ 9", "EQ%209"},
        {"a+b&c=d/e?f#g%", "a%2Bb%26c%3Dd%2Fe%3Ff%23g%25"},
        {"\xE2\x82\xB9", "%E2%82%B9"},
        {"\xFF\x00", "%FF"},
        {std::string("\xFF\0", 2), "%FF%00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encodeQueryComponent(c.in), c.out);
}

TEST(EncodeFormComponent, WritesASpaceAsPlusAndEncodesEverythingElseAsAQueryComponent)
{
    // A literal plus becomes %2B, so a decoded + can only have been a space.
    const TrimCase cases[] = {
        {"", ""},
        {"AZaz09-_.~", "AZaz09-_.~"},
        {"EQ 9/2", "EQ+9%2F2"},
        {"  ", "++"},
        {"a+b&c=d?e#f%", "a%2Bb%26c%3Dd%3Fe%23f%25"},
        {"\t\xE2\x82\xB9", "%09%E2%82%B9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encodeFormComponent(c.in), c.out);
}

TEST(EncodePathSegment, LeavesPlainIdsAloneAndEncodesEveryByteThatCouldLeaveTheSegment)
{
    // Dots survive, so "../admin" keeps its dots but loses its slash and stays one segment; the
    // backslash is encoded too.
    const TrimCase cases[] = {
        {"42", "42"},
        {"r-17", "r-17"},
        {"EQ_1.~", "EQ_1.~"},
        {"../admin", "..%2Fadmin"},
        {"a b?c#d%e", "a%20b%3Fc%23d%25e"},
        {"x/y\\z", "x%2Fy%5Cz"},
        {"\xE2\x82\xB9", "%E2%82%B9"},
        {std::string("\r\n\0", 3), "%0D%0A%00"},
        {"daily", "daily"},
        {"gst-summary", "gst-summary"},
        {"100%", "100%25"},
        {"q3 2026", "q3%202026"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encodePathSegment(c.in), c.out);
}

TEST(Utf8Decode, AcceptsOnlyStrictUtf8)
{
    EXPECT_TRUE(isValidUtf8(""));
    EXPECT_TRUE(isValidUtf8("plain"));
    EXPECT_TRUE(isValidUtf8("\xE2\x82\xB9 \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF"));
    // Rejected: a lone continuation byte, overlong forms, an encoded surrogate, a value above
    // U+10FFFF, lead bytes F5, FE and FF, and sequences cut short; U+10FFFF itself is accepted
    // above.
    for (const char* bad : {"\x80", "\xC0\xAF", "\xC1\xBF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                            "\xF5\x80\x80\x80", "\xE2\x82", "\xF0\x9F\x98", "\xFE", "\xFF"}) {
        EXPECT_FALSE(isValidUtf8(bad)) << bad;
    }
    const Utf8Char rupee = decodeUtf8At("\xE2\x82\xB9", 0);
    EXPECT_TRUE(rupee.valid);
    EXPECT_EQ(rupee.codePoint, U'\u20B9');
    EXPECT_EQ(rupee.length, 3u);
    // A cut-off sequence is invalid and spans one byte, so a caller walking the text moves past
    // only the lead byte.
    const Utf8Char cut = decodeUtf8At("\xE2\x82", 0);
    EXPECT_FALSE(cut.valid);
    EXPECT_EQ(cut.length, 1u);
}

} // namespace
} // namespace kelbrook
