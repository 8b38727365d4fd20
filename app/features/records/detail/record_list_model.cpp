#include "detail/record_list_model.h"

#include "core/panels/control_key.h"
#include "core/records/record_filter.h"
#include "core/records/rental_due.h"
#include "core/records/rental_parties.h"
#include "features/records/record_card_delegate.h"

#include <QElapsedTimer>

#include <algorithm>

namespace kelbrook {

namespace {

// How long one slice of filtering may hold the event loop.
constexpr qint64 sliceMilliseconds = 6;

QString text(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

// How many of a list's first records decide whether its cards show the third line.
constexpr std::size_t recordsDecidingDetail = 64;

bool namesCustomerOrMachine(const ShopRecord& record)
{
    const RentalParties parties = rentalParties(record);
    return !parties.customer.empty() || !parties.machine.empty();
}

} // namespace

RecordListModel::RecordListModel(QObject* parent)
    : QAbstractListModel(parent), _records(std::make_shared<const std::vector<ShopRecord>>())
{
    _sliceTimer.setInterval(0);
    connect(&_sliceTimer, &QTimer::timeout, this, &RecordListModel::runSlice);
}

bool RecordListModel::extends(const std::vector<ShopRecord>& records) const
{
    const std::vector<ShopRecord>& shown = *_records;
    if (shown.empty() || shown.size() > kLongestPrefixCompared || records.size() < shown.size())
        return false;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i].raw().text() != records[i].raw().text())
            return false;
    }
    return true;
}

void RecordListModel::setRecords(std::shared_ptr<const std::vector<ShopRecord>> records)
{
    if (!records)
        records = std::make_shared<const std::vector<ShopRecord>>();
    _sliceTimer.stop();
    if (extends(*records)) {
        appendRest(std::move(records));
        return;
    }
    beginResetModel();
    _records = std::move(records);
    _rows.clear();
    _all = true;
    _details.clear();
    const std::size_t deciding = std::min(_records->size(), recordsDecidingDetail);
    _showsDetail = std::any_of(_records->begin(), _records->begin() + static_cast<std::ptrdiff_t>(deciding),
                               namesCustomerOrMachine);
    _dues.clear();
    _searchTexts.clear();
    _searchEnds.clear();
    endResetModel();
    if (!_filter.isEmpty()) {
        const QString pending = _filter;
        _filter.clear();
        setFilter(pending);
    }
}

void RecordListModel::appendRest(std::shared_ptr<const std::vector<ShopRecord>> records)
{
    // The rows shown stay as they are (the same records, now held by the longer list): the view
    // keeps its place, its current card and its scrolling.
    const std::size_t before = _records->size();
    const bool appended = _all && records->size() > before;
    if (appended)
        beginInsertRows({}, static_cast<int>(before), static_cast<int>(records->size()) - 1);
    _records = std::move(records);
    if (appended)
        endInsertRows();
    if (!_filter.isEmpty()) {
        // Every record is looked at again, the new ones with the earlier.
        const QString pending = _filter;
        _filter.clear();
        setFilter(pending);
    }
}

int RecordListModel::recordIndex(int row) const { return _all ? row : _rows[static_cast<std::size_t>(row)]; }

const ShopRecord& RecordListModel::recordAt(int row) const
{
    return (*_records)[static_cast<std::size_t>(recordIndex(row))];
}

bool RecordListModel::hasSubtitle(int row) const { return !recordAt(row).subtitle().empty(); }

QString RecordListModel::detailOf(int row) const
{
    const auto index = static_cast<std::size_t>(recordIndex(row));
    auto found = _details.find(index);
    if (found == _details.end())
        found = _details.emplace(index, text(rentalCardDetailText((*_records)[index].raw()))).first;
    return found->second;
}

QString RecordListModel::subtitleOf(int row) const { return text(recordAt(row).subtitle()); }

void RecordListModel::setFilter(const QString& filterText)
{
    const QString needle = filterText.trimmed();
    if (needle == _filter && !_sliceTimer.isActive())
        return;
    _filter = needle;
    _sliceTimer.stop();
    if (needle.isEmpty()) {
        finishFilter({}, true);
        return;
    }
    _needle = needle.toStdString();
    _next = 0;
    _matching.clear();
    runSlice();
}

std::string_view RecordListModel::searchTextOf(std::size_t index)
{
    while (_searchEnds.size() <= index) {
        _searchTexts += recordSearchText((*_records)[_searchEnds.size()]);
        _searchEnds.push_back(_searchTexts.size());
    }
    const std::size_t begin = index == 0 ? 0 : _searchEnds[index - 1];
    return std::string_view(_searchTexts).substr(begin, _searchEnds[index] - begin);
}

const RecordListModel::Due& RecordListModel::dueOf(std::size_t index) const
{
    auto found = _dues.find(index);
    if (found == _dues.end()) {
        const std::optional<RentalDue> due = rentalDue((*_records)[index]);
        found = _dues.emplace(index, due ? Due{text(due->line()), due->overdue} : Due{}).first;
    }
    return found->second;
}

void RecordListModel::setKeyPrefix(const QString& prefix)
{
    _keyPrefix = prefix;
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {ControlKeyRole});
}

int RecordListModel::rowOfId(std::string_view id) const
{
    for (int row = 0; row < rowCount(); ++row)
        if (recordAt(row).id() == id)
            return row;
    return -1;
}

void RecordListModel::setPickedId(std::optional<std::string> id)
{
    if (id == _pickedId)
        return;
    const int before = _pickedId ? rowOfId(*_pickedId) : -1;
    _pickedId = std::move(id);
    const int after = _pickedId ? rowOfId(*_pickedId) : -1;
    for (const int row : {before, after})
        if (row >= 0)
            emit dataChanged(index(row, 0), index(row, 0), {Qt::CheckStateRole});
}

void RecordListModel::runSlice()
{
    QElapsedTimer clock;
    clock.start();
    const std::vector<ShopRecord>& records = *_records;
    const RecordNeedle needle(_needle);
    while (_next < records.size()) {
        if (needle.isHeldBy(searchTextOf(_next)))
            _matching.push_back(static_cast<int>(_next));
        ++_next;
        if ((_next & 0xFF) == 0 && clock.elapsed() >= sliceMilliseconds) {
            _sliceTimer.start();
            return;
        }
    }
    _sliceTimer.stop();
    finishFilter(std::move(_matching), false);
    _matching = {};
}

void RecordListModel::finishFilter(std::vector<int> rows, bool all)
{
    beginResetModel();
    _rows = std::move(rows);
    _all = all;
    endResetModel();
    emit filtered();
}

int RecordListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return static_cast<int>(_all ? _records->size() : _rows.size());
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ShopRecord& record = recordAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return text(record.title());
    case RecordCardDelegate::SubtitleRole:
        return subtitleOf(index.row());
    case RecordCardDelegate::HasSubtitleRole:
        return !record.subtitle().empty();
    case ControlKeyRole:
        return _keyPrefix + text(record.id());
    case Qt::CheckStateRole:
        if (!_pickedId)
            return {};
        return record.id() == *_pickedId ? Qt::Checked : Qt::Unchecked;
    case RecordCardDelegate::DueRole:
        return dueOf(static_cast<std::size_t>(recordIndex(index.row()))).line;
    case RecordCardDelegate::OverdueRole:
        return dueOf(static_cast<std::size_t>(recordIndex(index.row()))).overdue;
    case RecordCardDelegate::DetailRole:
        return _showsDetail ? detailOf(index.row()) : QString();
    case Qt::AccessibleTextRole: {
        QString spoken = text(record.title());
        const QString subtitle = subtitleOf(index.row());
        if (!subtitle.isEmpty())
            spoken += QStringLiteral(", ") + subtitle;
        const QString detail = _showsDetail ? detailOf(index.row()) : QString();
        if (!detail.isEmpty())
            spoken += QStringLiteral(", ") + detail;
        const QString& due = dueOf(static_cast<std::size_t>(recordIndex(index.row()))).line;
        if (!due.isEmpty())
            spoken += QStringLiteral(", ") + due;
        return spoken;
    }
    case Qt::ToolTipRole:
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags RecordListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace kelbrook
