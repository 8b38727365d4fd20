#pragma once

#include "core/json/json_value.h"

#include <QString>
#include <QWidget>

#include <vector>

class QGridLayout;

namespace kelbrook {

// One named figure as a card shows it.
struct FigureCardData {
    QString label;       // above the value
    QString value;       // the value text (figureValue)
    QString key;         // control key of the value text; none when empty
    bool number = false; // a number: right-aligned, so that amounts line up down a column
    bool negative = false;

    // The card of a figure by the figure-value rule, labelled with label.
    static FigureCardData of(const QString& label, std::string_view key, const Json& value, const QString& controlKey);
};

// A wrapping group of figure cards: as many columns of equal width as fit (at least one; a column is
// never narrower than the widest card needs), in order.
// Each card shows the label in the caption style above the value in a large type; numbers are
// right-aligned so that rupee amounts line up, and negative ones take the theme's error colour.
class FigureGroup : public QWidget {
public:
    static constexpr int minimumCardWidth = 140;
    static constexpr int spacing = 12;

    explicit FigureGroup(const std::vector<FigureCardData>& figures, QWidget* parent = nullptr);

    int columns() const { return _columns; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(int columns);

    QGridLayout* _grid;
    std::vector<QWidget*> _cards;
    int _columns = 0;
};

} // namespace kelbrook
