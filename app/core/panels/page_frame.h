#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace kelbrook {

// The outermost view of a page inside the shop or platform frame: the title in the small headline
// style at the top, then the child filling the rest of the height and the full width. A child that
// takes only the height of its content (a panel) stands at the top.
class PageFrame : public QWidget {
public:
    PageFrame(const QString& title, QWidget* child, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    // Replaces the child (taking ownership; the old one is destroyed). Null leaves the area empty.
    void setChild(QWidget* child);
    QWidget* child() const { return _child; }

private:
    QLabel* _title;
    QVBoxLayout* _layout;
    QPointer<QWidget> _child;
};

// The usual scrolling body of a page: a frameless scroll area around a column that takes the
// area's width, and the column's layout for the caller to fill (margins and spacing are the
// caller's).
struct ScrollingColumn {
    QScrollArea* scroll;
    QWidget* column;
    QVBoxLayout* layout;
};
ScrollingColumn makeScrollingColumn();

} // namespace kelbrook
