/*
 * Builds the labelled drop-downs that the draft forms use. A RecordMenu turns records into Offered
 * entries (id, title, parties), rebuilds its combo box only when those entries differ, and
 * reselects a given id without emitting signals. It reports a user's pick through its callback,
 * giving the picked id. For rental menus a custom delegate draws each open item on two lines, and
 * the box's tooltip follows the current item. A TextMenu offers fixed strings that are their own
 * data, and labelledTextField gives a line edit the same caption and control key as the menus.
 */
#include "features/rentals/draft_menus.h"

#include "core/panels/control_key.h"
#include "core/panels/form_page.h"
#include "core/panels/text_label.h"
#include "core/records/rental_parties.h"
#include "core/text/qt_text.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace kelbrook {

namespace {

// A caption above a field, naming it for assistive tools too.
QWidget* labelled(const QString& label, QWidget* field, QWidget* parent)
{
    // No outer margins, so the pair takes only its own space in the form; 4 px sits between
    // caption and field.
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(fieldCaption(label, field, box));
    // Moving the field under the box makes it live and die with the box.
    field->setParent(box);
    column->addWidget(field);
    return box;
}

// Who and what a rental item is about: customer, mobile and machine (empty for other records).
std::string partiesOf(const ShopRecord& record, bool showsParties)
{
    // Only menus that show parties call rentalParties; others carry an empty string, which later
    // means no second line and no tooltip for the item.
    return showsParties ? rentalParties(record).whoAndWhat() : std::string();
}

// The item with its parties, as the tooltip names it: "RN-1 · Asha Rao · +91… · Drill (EQ-1)".
QString fullItemText(const std::string& title, const std::string& parties)
{
    // Without parties the tooltip is just the title, with no trailing separator.
    if (parties.empty())
        return toQString(title);
    return toQString(title) + QStringLiteral(" \u00B7 ") + toQString(parties);
}

// Draws a rental item of the open list on two lines: its title, and under it, quieter, who and what
// it is about (RecordMenu::partiesRole).
class TwoLineItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // An item with parties is one font line taller than the style's own size: with a 24 px
        // base and 16 px lines it asks for 40 px, which leaves room for the second line that paint
        // draws.
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (!index.data(RecordMenu::partiesRole).toString().isEmpty())
            size.setHeight(size.height() + option.fontMetrics.height());
        return size;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QString parties = index.data(RecordMenu::partiesRole).toString();
        if (parties.isEmpty()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // The copy is filled by initStyleOption and then loses its text, so drawControl paints
        // everything but the text, and the code below draws both lines itself.
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QString title = item.text;
        item.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
        // The text rectangle, pulled in 4 px at the sides and 2 px at top and bottom. The title
        // gets it less one line at the bottom and the parties start one line down; each line is
        // cut with an ellipsis at the rectangle's width.
        const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget).adjusted(4, 2, -4, -2);
        const int line = option.fontMetrics.height();
        // On a selected item both lines use the highlight's text colour, so they stay readable on
        // the highlight.
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette::ColorRole ink = selected ? QPalette::HighlightedText : QPalette::Text;
        // Saving and restoring the painter keeps the changed pen from reaching whatever is painted
        // after this item.
        painter->save();
        painter->setPen(option.palette.color(ink));
        painter->drawText(area.adjusted(0, 0, 0, -line), Qt::AlignLeft | Qt::AlignVCenter,
                          option.fontMetrics.elidedText(title, Qt::ElideRight, area.width()));
        // The parties line uses the same colour at 70% opacity, which makes it quieter than the
        // title.
        QColor quiet = option.palette.color(ink);
        quiet.setAlphaF(0.7f);
        painter->setPen(quiet);
        painter->drawText(area.adjusted(0, line, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          option.fontMetrics.elidedText(parties, Qt::ElideRight, area.width()));
        painter->restore();
    }
};

QComboBox* menuBox(const QString& key, const QString& label)
{
    auto* box = new QComboBox;
    setControlKey(box, key, label);
    // The box stretches across the row but keeps a fixed height; its size hint is based on 8
    // characters, so long titles do not widen the form.
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(8);
    return box;
}

} // namespace

RecordMenu::RecordMenu(const QString& key, const QString& label, std::function<void(std::string)> onChosen,
                       QWidget* parent)
    : QWidget(parent), _box(menuBox(key, label)), _onChosen(std::move(onChosen))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(labelled(label, _box, this));
    _box->setItemDelegate(new TwoLineItemDelegate(_box));
    // Only a user's choice comes through activated. The index is checked against _offered because
    // the id is read from there, not from the box.
    connect(_box, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= static_cast<int>(_offered.size()))
            return; // a choice of nothing
        if (_onChosen)
            _onChosen(_offered[static_cast<std::size_t>(index)].id);
    });
    connect(_box, &QComboBox::currentIndexChanged, this, [this] { _showCurrentToolTip(); });
}

void RecordMenu::_showCurrentToolTip()
{
    const int current = _box->currentIndex();
    // Only menus that show parties and have a current item get a tooltip; for other menus, or an
    // empty box, the tooltip is cleared.
    const bool named = _showsParties && current >= 0;
    _box->setToolTip(named ? _box->itemData(current, Qt::ToolTipRole).toString() : QString());
}

void RecordMenu::setRecords(const std::vector<ShopRecord>& records, std::string_view selectedId)
{
    // Entries are built first and compared whole with the shown ones (id, title and parties), so
    // an unchanged list leaves the box and its items untouched.
    std::vector<Offered> offered;
    offered.reserve(records.size());
    for (const ShopRecord& record : records)
        offered.push_back({std::string(record.id()), std::string(record.title()), partiesOf(record, _showsParties)});
    if (offered != _offered) {
        _offered = std::move(offered);
        // Blocking the box's signals keeps clear and addItem from firing currentIndexChanged for
        // every rebuilt item.
        const QSignalBlocker quiet(_box);
        _box->clear();
        for (const Offered& item : _offered) {
            // Each item's data is the record's id. Parties and tooltip are set on the item just
            // added (count() - 1), and only when it has parties.
            _box->addItem(toQString(item.title), toQString(item.id));
            if (!item.parties.empty()) {
                _box->setItemData(_box->count() - 1, toQString(item.parties), partiesRole);
                _box->setItemData(_box->count() - 1, plainToolTip(fullItemText(item.title, item.parties)),
                                  Qt::ToolTipRole);
            }
        }
    }
    // The first item whose id equals selectedId becomes current, again without signals; when none
    // matches, the box keeps the item it already shows.
    for (std::size_t i = 0; i < _offered.size(); ++i) {
        if (_offered[i].id == selectedId) {
            const QSignalBlocker quiet(_box);
            _box->setCurrentIndex(static_cast<int>(i));
            break;
        }
    }
    // Called directly because the blocked signals above never reached the tooltip handler.
    _showCurrentToolTip();
}

TextMenu::TextMenu(const QString& key, const QString& label, const std::vector<std::string>& options,
                   std::function<void(std::string)> onChosen, QWidget* parent)
    : QWidget(parent), _box(menuBox(key, label))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(labelled(label, _box, this));
    // Each option is both the shown text and the item's data, so the callback gets back the option
    // string.
    for (const std::string& option : options)
        _box->addItem(toQString(option), toQString(option));
    connect(_box, &QComboBox::activated, this, [this, chosen = std::move(onChosen)](int index) {
        // A negative index or a missing callback means nothing is reported.
        if (index < 0 || !chosen)
            return;
        chosen(_box->itemData(index).toString().toStdString());
    });
}

void TextMenu::setSelected(const std::string& option)
{
    const QSignalBlocker quiet(_box);
    // findData gives -1 for a text that is not offered, which leaves the box with no current item.
    // The blocker keeps currentIndexChanged quiet during this programmatic change.
    _box->setCurrentIndex(_box->findData(toQString(option)));
}

QWidget* labelledTextField(const QString& key, const QString& label, QLineEdit* field, QWidget* parent)
{
    // The control key goes on the field itself, not on the captioned wrapper that is returned.
    setControlKey(field, key, label);
    return labelled(label, field, parent);
}

} // namespace kelbrook
