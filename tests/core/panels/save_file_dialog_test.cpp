#include "core/panels/save_file_dialog.h"

#include <gtest/gtest.h>

namespace kelbrook {
namespace {

// The system's save dialog gets each file type's patterns apart from its name; a wrong pattern
// would offer no file of that type or save without its extension.
TEST(SystemFilterPatterns, AQtFileTypeGivesThePatternsInItsLastBrackets)
{
    struct Case {
        const char* filter;
        const char* patterns;
    };
    const Case cases[] = {
        {"PDF files (*.pdf)", "*.pdf"},
        {"PDF files, 80 mm roll (*.pdf)", "*.pdf"},
        {"Excel workbooks (*.xlsx)", "*.xlsx"},
        {"All files (*)", "*"},
        {"Pictures (*.png *.jpg  *.jpeg)", "*.png;*.jpg;*.jpeg"},
        {"Shop (Pune) files (*.csv)", "*.csv"}, // brackets in the name
        {"PDF files (*.pdf) ", "*.pdf"},        // a space after the brackets
        {"No pattern", "*.*"},                  // no brackets at all
        {"Empty ()", "*.*"},                    // nothing in them
        {"", "*.*"},
        {"पीडीएफ़ फ़ाइलें (*.pdf)", "*.pdf"}, // a name in Devanagari
    };
    for (const Case& c : cases)
        EXPECT_EQ(systemFilterPatterns(QString::fromUtf8(c.filter)).toStdString(), c.patterns) << c.filter;
}

} // namespace
} // namespace kelbrook
