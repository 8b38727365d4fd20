#include "features/rentals/draft_menus.h"

#include "core/panels/control_key.h"
#include "core/panels/form_page.h"
#include "core/panels/text_label.h"
#include "core/records/rental_parties.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kelbrook {

namespace {

QString text(const std::string& utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

// A caption above a field, naming it for assistive tools too.
QWidget* labelled(const QString& label, QWidget* field, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(fieldCaption(label, field, box));
    field->setParent(box);
    column->addWidget(field);
    return box;
}

// The text of a record's item: its title, then (for a rental) who and what it is about.
std::string itemText(const ShopRecord& record, bool showsParties)
{
    std::string item(record.title());
    if (!showsParties)
        return item;
    const std::string parties = rentalParties(record).whoAndWhat();
    if (!parties.empty())
        item.append(" \u00B7 ").append(parties);
    return item;
}

QComboBox* menuBox(const QString& key, const QString& label)
{
    auto* box = new QComboBox;
    setControlKey(box, key, label);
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
    connect(_box, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= static_cast<int>(_offered.size()))
            return; // a choice of nothing
        if (_onChosen)
            _onChosen(_offered[static_cast<std::size_t>(index)].first);
    });
    connect(_box, &QComboBox::currentIndexChanged, this, [this] { _showCurrentToolTip(); });
}

void RecordMenu::_showCurrentToolTip()
{
    _box->setToolTip(_showsParties ? plainToolTip(_box->currentText()) : QString());
}

void RecordMenu::setRecords(const std::vector<ShopRecord>& records, std::string_view selectedId)
{
    std::vector<std::pair<std::string, std::string>> offered;
    offered.reserve(records.size());
    for (const ShopRecord& record : records)
        offered.emplace_back(std::string(record.id()), itemText(record, _showsParties));
    if (offered != _offered) {
        _offered = std::move(offered);
        const QSignalBlocker quiet(_box);
        _box->clear();
        for (const auto& [id, item] : _offered) {
            _box->addItem(text(item), text(id));
            if (_showsParties)
                _box->setItemData(_box->count() - 1, plainToolTip(text(item)), Qt::ToolTipRole);
        }
    }
    for (std::size_t i = 0; i < _offered.size(); ++i) {
        if (_offered[i].first == selectedId) {
            const QSignalBlocker quiet(_box);
            _box->setCurrentIndex(static_cast<int>(i));
            break;
        }
    }
    _showCurrentToolTip();
}

TextMenu::TextMenu(const QString& key, const QString& label, const std::vector<std::string>& options,
                   std::function<void(std::string)> onChosen, QWidget* parent)
    : QWidget(parent), _box(menuBox(key, label))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(labelled(label, _box, this));
    for (const std::string& option : options)
        _box->addItem(text(option), text(option));
    connect(_box, &QComboBox::activated, this, [this, chosen = std::move(onChosen)](int index) {
        if (index < 0 || !chosen)
            return;
        chosen(_box->itemData(index).toString().toStdString());
    });
}

void TextMenu::setSelected(const std::string& option)
{
    const QSignalBlocker quiet(_box);
    _box->setCurrentIndex(_box->findData(text(option)));
}

QWidget* labelledTextField(const QString& key, const QString& label, QLineEdit* field, QWidget* parent)
{
    setControlKey(field, key, label);
    return labelled(label, field, parent);
}

} // namespace kelbrook
