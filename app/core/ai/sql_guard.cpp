#include "core/ai/sql_guard.h"

#include <QString>

#include <array>
#include <string_view>

namespace kelbrook {

namespace {

// The pattern is matched by hand on the UTF-16 code units of the lower-cased text, which is what an
// ECMAScript engine without the "u" flag works on. std::regex is no help here: it reads UTF-8 as
// single bytes, and its "\b" and "\w" on wide characters follow the locale rather than ASCII.

constexpr std::array<std::u16string_view, 7> firstWords = {u"select", u"insert", u"update", u"delete",
                                                           u"drop",   u"alter",  u"union"};
constexpr std::array<std::u16string_view, 5> secondWords = {u"from", u"into", u"set", u"table", u"select"};

// ECMAScript's word characters: ASCII letters, digits and "_" only.
bool isWordUnit(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// ECMAScript's line terminators, which "." does not match.
bool isLineTerminator(char16_t c) { return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029; }

// Whether one of the words stands at pos with a boundary on both sides; its length, or 0.
template <std::size_t N>
std::size_t boundedWordAt(std::u16string_view text, std::size_t pos, const std::array<std::u16string_view, N>& words)
{
    if (pos > 0 && isWordUnit(text[pos - 1]))
        return 0;
    for (const std::u16string_view word : words) {
        if (text.substr(pos, word.size()) != word)
            continue;
        const std::size_t end = pos + word.size();
        if (end == text.size() || !isWordUnit(text[end]))
            return word.size();
    }
    return 0;
}

// The word pattern. Within one line, the match exists exactly when some second word starts after
// the end of the earliest-ending first word (the boundaries keep them from touching, so ".+" always
// has at least one code unit to take).
bool hasWordPattern(std::u16string_view text)
{
    constexpr std::size_t none = std::u16string_view::npos;
    std::size_t firstEnd = none; // end of the earliest-ending first word on the current line
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        if (isLineTerminator(text[pos])) {
            firstEnd = none;
            continue;
        }
        if (firstEnd != none && pos > firstEnd && boundedWordAt(text, pos, secondWords) > 0)
            return true;
        if (const std::size_t length = boundedWordAt(text, pos, firstWords); length > 0) {
            if (firstEnd == none || pos + length < firstEnd)
                firstEnd = pos + length;
        }
    }
    return false;
}

} // namespace

bool looksLikeSql(const std::string& text)
{
    const QString lowered = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower();
    if (lowered.contains(u';') || lowered.contains(QStringLiteral("--")) || lowered.contains(QStringLiteral("/*")))
        return true;
    const std::u16string_view units(reinterpret_cast<const char16_t*>(lowered.utf16()),
                                    static_cast<std::size_t>(lowered.size()));
    return hasWordPattern(units);
}

} // namespace kelbrook
