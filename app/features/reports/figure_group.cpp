/*
 * Lays out figure cards in a grid whose column count follows the widget's width.
 * FigureCardData::of turns a labelled JSON value into card text and flags, and the constructor
 * builds one card per figure, starting with at most four columns. Each resize works out how many
 * columns fit, using the widest card's minimum width. arrange re-places every card only when the
 * column count changes, filling the grid row by row in the given order.
 */
#include "features/reports/figure_group.h"

#include "core/panels/control_key.h"
#include "core/panels/text_label.h"
#include "core/records/figure_value.h"
#include "core/theme/app_theme.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace kelbrook {

namespace {

QWidget* figureCard(const FigureCardData& figure)
{
    auto* card = new QFrame;
    card->setProperty(AppTheme::kKind, QStringLiteral("card"));
    // Label and value together make the accessible name, so assistive tools read the figure as one
    // phrase.
    card->setAccessibleName(figure.label + QStringLiteral(": ") + figure.value);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(4);

    auto* label = new TextLabel(figure.label, card);
    label->setProperty(AppTheme::kKind, QStringLiteral("caption"));
    label->setWordWrap(true);
    auto* value = new TextLabel(figure.value, card);
    if (!figure.key.isEmpty())
        setControlKey(value, figure.key, figure.value);
    if (figure.negative)
        value->setProperty(AppTheme::kKind, QStringLiteral("error"));
    QFont font = value->font();
    font.setPixelSize(20);
    font.setWeight(QFont::Medium);
    value->setFont(font);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Numbers align right and don't wrap; other text aligns left and wraps.
    value->setAlignment((figure.number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    value->setWordWrap(!figure.number);
    layout->addWidget(label);
    layout->addWidget(value);
    layout->addStretch(1);
    return card;
}

} // namespace

FigureCardData FigureCardData::of(const QString& label, std::string_view key, const Json& value,
                                  const QString& controlKey)
{
    // number and negative are taken from the JSON value, not from the formatted text.
    return FigureCardData{label, QString::fromStdString(figureValue(key, value)), controlKey, value.is_number(),
                          isNegativeFigure(value)};
}

FigureGroup::FigureGroup(const std::vector<FigureCardData>& figures, QWidget* parent)
    : QWidget(parent), _grid(new QGridLayout(this))
{
    _grid->setContentsMargins(0, 0, 0, 0);
    _grid->setSpacing(spacing);
    for (const FigureCardData& figure : figures)
        _cards.push_back(figureCard(figure));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // Before the first resize the grid has between one and four columns: six cards start at four,
    // zero cards at one.
    arrange(std::min<int>(4, std::max<int>(1, static_cast<int>(_cards.size()))));
}

void FigureGroup::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // As many columns as fit cards of the widest card's own minimum width (at least minimumCardWidth).
    int cardWidth = minimumCardWidth;
    for (const QWidget* card : _cards)
        cardWidth = std::max(cardWidth, card->minimumSizeHint().width());
    // Adding one spacing to the width accounts for the last column needing no gap after it. For
    // example, a width of 600 with 140-wide cards gives (600 + 12) / 152 = 4.
    const int fit = std::max(1, (event->size().width() + spacing) / (cardWidth + spacing));
    // There are never more columns than cards, so a few cards spread across the whole width.
    arrange(std::clamp(fit, 1, std::max(1, static_cast<int>(_cards.size()))));
}

void FigureGroup::arrange(int columns)
{
    // An unchanged count returns early, so a resize that keeps the same columns does not rebuild
    // the grid.
    if (columns == _columns)
        return;
    for (QWidget* card : _cards)
        _grid->removeWidget(card);
    // Columns left over from a wider layout get stretch 0 so they take no space: going from 4
    // columns to 2 resets columns 2 and 3.
    for (int c = 0; c < std::max(columns, _columns); ++c)
        _grid->setColumnStretch(c, c < columns ? 1 : 0);
    _columns = columns;
    for (std::size_t i = 0; i < _cards.size(); ++i) {
        const int index = static_cast<int>(i);
        // Cards fill the grid row by row: with three columns, the fifth card (index 4) goes to row
        // 1, column 1.
        _grid->addWidget(_cards[i], index / columns, index % columns);
        _cards[i]->show();
    }
}

} // namespace kelbrook
