#pragma once

#include <QLabel>
#include <QString>

namespace kelbrook {

// The program's label: whatever text it holds (a name, a title or a message from the service, what
// a user typed, the program's own words) is shown as plain text, never read as markup, so that "<b>"
// or "<img src=...>" in a service's text is shown as written and loads nothing. Every label of the
// program is one of these, or a kind of it.
class TextLabel : public QLabel {
    Q_OBJECT

public:
    explicit TextLabel(QWidget* parent = nullptr);
    explicit TextLabel(const QString& text, QWidget* parent = nullptr);
};

// A tooltip that shows text as written: the text itself when the toolkit would show it as plain
// text anyway, else the text escaped inside a paragraph the program writes (line breaks kept).
QString plainToolTip(const QString& text);

} // namespace kelbrook
