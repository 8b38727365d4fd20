/*
 * Places items left to right and wraps them onto new lines. arrange walks the items once, either
 * placing them (setGeometry) or only measuring (heightForWidth), so the two always agree on the
 * wrapping. sizeHint is everything on one line; minimumSize is the largest item minimum. The
 * layout owns its items and deletes them when destroyed.
 */
#include "core/panels/flow_layout.h"

#include <QWidget>

namespace kelbrook {

FlowLayout::FlowLayout(int spacing, QWidget* parent) : QLayout(parent), _spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // takeAt(0) removes from the front until it returns null, so each owned item is deleted
    // exactly once.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { _items.append(item); }

int FlowLayout::count() const { return static_cast<int>(_items.size()); }

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < _items.size() ? _items[index] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}

// No expanding direction, so items are never stretched past their hints.
Qt::Orientations FlowLayout::expandingDirections() const { return {}; }

int FlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize FlowLayout::minimumSize() const
{
    QSize size;
    // Counts hidden items too, so any single item fits at the narrowest width.
    for (const QLayoutItem* item : _items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const
{
    // One line: the natural width of everything side by side.
    int width = 0, height = 0;
    for (const QLayoutItem* item : _items) {
        // Hidden items take neither width nor spacing.
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        width += (width > 0 ? _spacing : 0) + hint.width();
        height = qMax(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    for (QLayoutItem* item : _items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // A line wraps only if it already holds an item, so an item wider than the area sits alone
        // at the left. With an area of 0 to 199, spacing 8 and items 120 wide, the second would
        // end at 248, past 200, so it starts the next line.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            x = area.x();
            y += lineHeight + _spacing;
            lineHeight = 0;
        }
        // When only measuring, the same walk runs without moving anything.
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + _spacing;
        lineHeight = qMax(lineHeight, hint.height());
    }
    const QMargins m = contentsMargins();
    // The result is the last line's bottom relative to rect's top, plus the bottom margin; y
    // already holds the top margin. With no visible items it is just the two margins.
    return y + lineHeight - rect.y() + m.bottom();
}

} // namespace kelbrook
