#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelbrook {

// The longest stem fileNameFromText keeps: in characters, and in UTF-8 bytes (so that the stem and
// a short tail stay within the 255 bytes a Linux file system allows a name, and the 255 UTF-16 units
// of Windows).
inline constexpr std::size_t kFileStemCharacters = 120;
inline constexpr std::size_t kFileStemBytes = 200;

// Whether a character is a control character or an invisible format character (Unicode general
// categories Cc and Cf: C0 and C1 controls, DEL, the soft hyphen, the bidirectional marks, embeddings,
// overrides and isolates, zero-width spaces and joiners, the byte-order mark, tag characters, ...).
bool isControlOrFormatCharacter(char32_t c);

// A file's name made from a text of the service or of a user (a rental number, a report's title) and
// a tail the program writes after it (" 2026-12-15.pdf", ".csv"), which is kept as given:
// - each of / \ : * ? " < > | becomes "-", so that no part of the text is a folder or a drive;
// - control and format characters (isControlOrFormatCharacter) and bytes that are not UTF-8 are
//   dropped: a right-to-left override cannot make "RN-7", U+202E, "fdp.exe" look like "RN-7exe.pdf";
// - white space at both ends and dots at the start are removed (a leading dot hides a file);
// - the stem is cut to kFileStemCharacters characters and kFileStemBytes bytes, whole characters only;
// - a stem that is left empty becomes fallback (a text of the program, such as "Receipt");
// - a name that Windows keeps for a device (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0 to COM9 and
//   LPT0 to LPT9 and their superscript forms, in any case, with or without an extension) gets "_" in
//   front.
// With an empty tail, dots and spaces at the end of the stem go too (Windows drops them). The
// fallback must not be empty: then the name never is.
std::string fileNameFromText(std::string_view text, std::string_view tail, std::string_view fallback);

} // namespace kelbrook
