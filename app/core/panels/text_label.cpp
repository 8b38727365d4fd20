/*
 * Keeps service and user text from being read as markup, in labels and in tooltips.
 */
#include "core/panels/text_label.h"

#include <QTextDocument>

namespace kelbrook {

TextLabel::TextLabel(QWidget* parent) : TextLabel(QString(), parent) {}

TextLabel::TextLabel(const QString& text, QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setText(text);
}

QString plainToolTip(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    // The pre-wrap style keeps the escaped text's line breaks and runs of spaces.
    return QStringLiteral("<p style=\"white-space: pre-wrap\">%1</p>").arg(text.toHtmlEscaped());
}

} // namespace kelbrook
