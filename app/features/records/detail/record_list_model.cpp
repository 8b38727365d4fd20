#include "detail/record_list_model.h"

#include "core/panels/control_key.h"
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

bool contains(std::string_view haystack, const QString& needle)
{
    return text(haystack).contains(needle, Qt::CaseInsensitive);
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
    _partiesTexts.clear();
    _partiesEnds.clear();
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
    _needle = needle;
    _next = 0;
    _matching.clear();
    runSlice();
}

std::string_view RecordListModel::partiesOf(std::size_t index)
{
    while (_partiesEnds.size() <= index) {
        _partiesTexts += rentalPartiesText((*_records)[_partiesEnds.size()].raw());
        _partiesEnds.push_back(static_cast<std::uint32_t>(_partiesTexts.size()));
    }
    const std::size_t begin = index == 0 ? 0 : _partiesEnds[index - 1];
    return std::string_view(_partiesTexts).substr(begin, _partiesEnds[index] - begin);
}

void RecordListModel::runSlice()
{
    QElapsedTimer clock;
    clock.start();
    const std::vector<ShopRecord>& records = *_records;
    while (_next < records.size()) {
        const ShopRecord& record = records[_next];
        if (contains(record.title(), _needle) || contains(record.subtitle(), _needle)
            || contains(partiesOf(_next), _needle))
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
        return QStringLiteral("record_") + text(record.id());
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
