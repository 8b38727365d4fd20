#include "core/panels/empty_state.h"
#include "core/panels/text_label.h"

#include <QTextDocument>

#include <gtest/gtest.h>

namespace kelbrook {
namespace {

const QString markedUp =
    QStringLiteral("<b>Anita</b> <img src=\"/dev/zero\"> <a href=\"https://example.invalid/\">x</a>");

TEST(TextLabel, ShowsMarkupAsWrittenWhateverItIsGiven)
{
    TextLabel made(markedUp);
    TextLabel later;
    later.setText(markedUp);
    EmptyState empty(markedUp);
    for (const QLabel* label :
         {static_cast<const QLabel*>(&made), static_cast<const QLabel*>(&later), static_cast<const QLabel*>(&empty)}) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(label->text(), markedUp);
    }
}

// A tooltip is shown by a label that reads its text as rich text when it looks like markup: what
// plainToolTip gives either does not look like markup and is the text itself, or reads back as the
// text once rendered.
TEST(PlainToolTip, ReadsBackAsTheTextItWasGiven)
{
    const QString cases[] = {
        QStringLiteral("Suresh Joshi"),
        QStringLiteral("Tom & Jerry"),
        QStringLiteral("a < b > c"),
        QStringLiteral("<notatag>"),
        markedUp,
        QStringLiteral("   <b>bold</b> after spaces"),
        QStringLiteral("RN-1 <img src=x>\nsecond line <b>y</b>"),
        QStringLiteral("first line\n<b>markup on the second</b>"),
        QStringLiteral("a &lt; b"),
        QStringLiteral("<!DOCTYPE html><p>x</p>"),
        QStringLiteral("<i>one</i>\n\n\nthree lines down"),
    };
    for (const QString& text : cases) {
        SCOPED_TRACE(text.toStdString());
        const QString tip = plainToolTip(text);
        if (!Qt::mightBeRichText(tip)) {
            EXPECT_EQ(tip, text);
            continue;
        }
        QTextDocument shown;
        shown.setHtml(tip);
        EXPECT_EQ(shown.toPlainText(), text);
        EXPECT_FALSE(tip.contains(QStringLiteral("<b>")) || tip.contains(QStringLiteral("<img")));
    }
}

} // namespace
} // namespace kelbrook
