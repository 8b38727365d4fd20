/*
 * Checks fileNameFromText against a table where each input, joined to a tail with the fallback
 * "Receipt", must yield one exact name. It then sweeps every code point to hold
 * isControlOrFormatCharacter to the toolkit's Cc and Cf categories. The table covers separators
 * becoming hyphens, hidden and invalid characters vanishing, leading dots and spaces going, the
 * fallback for empty results, the length cut and reserved device names.
 */
#include "core/text/file_name.h"

#include <QChar>

#include <gtest/gtest.h>

#include <string>

namespace kelbrook {
namespace {

// Builds times copies of piece back to back, and zero or fewer gives an empty string; it makes the
// long multi-byte inputs below.
std::string repeated(std::string_view piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// what labels a failing case; text is the raw input, tail is passed as the suffix and name is the
// whole expected result.
struct NameCase {
    const char* what;
    std::string text;
    std::string tail;
    std::string name;
};

TEST(FileNameFromText, KeepsNoPathPartNoHiddenCharacterAndNoDeviceName)
{
    // This tail starts with a space: the PRN case shows a device name followed by it left
    // unprefixed, while the same kind of name before ".csv" gets an underscore.
    const std::string pdf = " 2026-12-15.pdf";
    // Worked cuts: 300 letters keep 120; अ is three bytes, so 66 make 198 bytes and a 67th would
    // pass 200; 🛠 is four bytes, so 50 fill 200 exactly. "CON", 117 spaces and "x" cut at 120
    // leaves "CON" and spaces, the spaces go, and the device rule then applies. In "../..\x:y"
    // each separator and the colon become hyphens, giving "..-..-x-y", and then the leading dots
    // go.
    const NameCase cases[] = {
        {"a rental number", "RN-PN-1001", pdf, "RN-PN-1001 2026-12-15.pdf"},
        {"words and letters of any script", "किराया रसीद Naïve café", ".csv", "किराया रसीद Naïve café.csv"},
        {"folders", "RN/PN\\1001", pdf, "RN-PN-1001 2026-12-15.pdf"},
        {"a drive and wildcards", "C:\\x*?<>|\"y", ".csv", "C--x------y.csv"},
        {"a way up and out", "../..\\x:y", pdf, "-..-x-y 2026-12-15.pdf"},
        {"right-to-left override",
         "RN-7\u202E"
         "fdp.exe",
         pdf, "RN-7fdp.exe 2026-12-15.pdf"},
        {"isolates, marks and zero widths", "A\u2066B\u2069\u200E\u200BC\u00AD\uFEFF", ".csv", "ABC.csv"},
        {"tag characters", "Dr\U000E0041ill", ".csv", "Drill.csv"},
        {"DEL, C0 and C1 controls", "RN\x7F-1\n\t\x01\u0085\u009F", pdf, "RN-1 2026-12-15.pdf"},
        {"bytes that are not UTF-8",
         "\xFF\xFE"
         "ab\xC0\xAF",
         ".csv", "ab.csv"},
        {"a hidden file", ".bashrc", ".csv", "bashrc.csv"},
        {"dots and spaces in front", " . .. x", ".csv", "x.csv"},
        {"white space around", "\u00A0 Revenue \u3000", ".csv", "Revenue.csv"},
        {"nothing", "", pdf, "Receipt 2026-12-15.pdf"},
        {"white space only", " \t ", pdf, "Receipt 2026-12-15.pdf"},
        {"dots only", "...", ".csv", "Receipt.csv"},
        {"hidden characters only", "\u202E\u200B\x7F", ".csv", "Receipt.csv"},
        {"separators only", "///", ".csv", "---.csv"},
        {"300 letters", std::string(300, 'a'), pdf, std::string(120, 'a') + pdf},
        {"120 letters exactly", std::string(120, 'b'), ".csv", std::string(120, 'b') + ".csv"},
        {"a space where the cut falls", std::string(119, 'a') + " b", ".csv", std::string(119, 'a') + ".csv"},
        {"long Devanagari: whole characters within 200 bytes", repeated("अ", 300), ".csv", repeated("अ", 66) + ".csv"},
        {"long emoji", repeated("🛠", 300), ".csv", repeated("🛠", 50) + ".csv"},
        {"a device", "CON", ".csv", "_CON.csv"},
        {"a device in lower case", "nul", ".csv", "_nul.csv"},
        {"a device with an extension", "Com1.tar", ".csv", "_Com1.tar.csv"},
        {"a device with spaces before its extension", "AUX .x", ".csv", "_AUX .x.csv"},
        {"a port with a superscript", "LPT²", ".csv", "_LPT².csv"},
        {"the console's input", "CONIN$", ".csv", "_CONIN$.csv"},
        {"a device before a date is no device", "PRN", pdf, "PRN 2026-12-15.pdf"},
        {"a long name that is a device's", "COM10", ".csv", "COM10.csv"},
        {"a word that starts like one", "CONSOLE", ".csv", "CONSOLE.csv"},
        {"a device once the cut trims it", "CON" + std::string(117, ' ') + "x", ".csv", "_CON.csv"},
        {"no tail: dots and spaces at the end go", "Report. . ", "", "Report"},
        {"no tail: a device alone", "aux", "", "_aux"},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(fileNameFromText(c.text, c.tail, "Receipt"), c.name) << c.what;
}

// Every code point that the toolkit's Unicode tables call a control (Cc) or a format character (Cf)
// is one here, and no other; code points the toolkit's older tables leave unassigned may be newer
// format characters.
TEST(FileNameFromText, ControlAndFormatCharactersAreUnicodesCcAndCf)
{
    int mismatches = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        const QChar::Category category = QChar::category(c);
        if (category == QChar::Other_Surrogate)
            continue;
        const bool expected = category == QChar::Other_Control || category == QChar::Other_Format;
        const bool found = isControlOrFormatCharacter(c);
        // Only extra hits on unassigned code points are forgiven; a Cc or Cf code point the
        // function misses still counts.
        if (found && !expected && category == QChar::Other_NotAssigned)
            continue;
        // Every mismatch is counted but only the first ten are printed, so a wrong table cannot
        // flood the log.
        if (found != expected && ++mismatches <= 10)
            ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c) << " category " << std::dec << category;
    }
    EXPECT_EQ(mismatches, 0);
}

} // namespace
} // namespace kelbrook
