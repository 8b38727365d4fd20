/*
 * Backs the records list: it holds a shared list of records, the rows the current filter keeps,
 * and caches of the card texts worked out so far. setRecords either adds to a shown prefix or
 * resets the model, then applies the filter again. setFilter cancels any running match. It then
 * matches at once, or hands copies of the shared pointers to a pool thread, whose result reaches
 * matchDone and then finishFilter through the _match watcher. Search texts are built once per list
 * under their mutex and reused by later matches, including after appendRest, and long lists are
 * freed away from the window's thread.
 */
#include "detail/record_list_model.h"

#include "core/panels/control_key.h"
#include "core/records/record_filter.h"
#include "core/records/rental_due.h"
#include "core/records/rental_parties.h"
#include "core/text/qt_text.h"
#include "features/records/record_card_delegate.h"

#include "core/api/background_work.h"

#include <QPromise>
#include <QThreadPool>

#include <algorithm>
#include <future>

namespace kelbrook {

namespace {

// Lists up to this long are matched at once, on the window's thread: a few milliseconds at most.
constexpr std::size_t kMatchInPlaceRecords = 2048;

// Lists longer than this are freed on a worker when they go.
constexpr std::size_t kReleaseInPlaceRecords = 4096;

// How many of a list's first records decide whether its cards show the third line.
constexpr std::size_t recordsDecidingDetail = 64;

// True when the record names a customer or a machine; setRecords asks this only of a list's first
// records.
bool namesCustomerOrMachine(const ShopRecord& record)
{
    const RentalParties parties = rentalParties(record);
    return !parties.customer.empty() || !parties.machine.empty();
}

// How often a match looks whether it has been cancelled, in records.
constexpr std::size_t kCancelCheckRecords = 256;

// Reads the search texts of the records that texts does not hold yet (texts.lock held). False when
// cancelled first; what was read stays.
bool readSearchTexts(const std::vector<ShopRecord>& records, SearchTexts& texts, const std::atomic<bool>& cancelled)
{
    // Resumes where the last read stopped, because texts.ends.size() is the count already read, so
    // a list grown by appendRest reads only its new records; a cancel stops between records,
    // leaving texts and ends in step.
    while (texts.ends.size() < records.size()) {
        if (texts.ends.size() % kCancelCheckRecords == 0 && cancelled.load(std::memory_order_relaxed))
            return false;
        // Texts are joined with no separator, and each record's end offset is pushed right after
        // it, so ends[i] is where record i's text ends.
        texts.texts += recordSearchText(records[texts.ends.size()]);
        texts.ends.push_back(static_cast<std::uint32_t>(texts.texts.size()));
    }
    return true;
}

std::string_view searchTextOf(const SearchTexts& texts, std::size_t index)
{
    // Record i spans from the previous end to its own: with ends [3, 7], index 1 gives begin 3 and
    // length 4.
    const std::size_t begin = index == 0 ? 0 : texts.ends[index - 1];
    return std::string_view(texts.texts).substr(begin, texts.ends[index] - begin);
}

// The indexes of the records from first to end (not included) that hold needle.
std::vector<int> matchingPart(const SearchTexts& texts, const RecordNeedle& needle, std::size_t first, std::size_t end,
                              const std::atomic<bool>& cancelled)
{
    std::vector<int> rows;
    for (std::size_t i = first; i < end; ++i) {
        // The flag is read once per 256 records; a cancelled part returns nothing, and
        // matchingRecords then drops every part.
        if (i % kCancelCheckRecords == 0 && cancelled.load(std::memory_order_relaxed))
            return {};
        if (needle.isHeldBy(searchTextOf(texts, i)))
            rows.push_back(static_cast<int>(i));
    }
    return rows;
}

// A long list is matched in this many parts at once.
constexpr std::size_t kMatchParts = 4;
constexpr std::size_t kRecordsPerPartAtLeast = 8192;

// The indexes of the records that hold typed; nothing when cancelled first.
std::vector<int> matchingRecords(const std::vector<ShopRecord>& records, SearchTexts& texts, const QString& typed,
                                 const std::atomic<bool>& cancelled)
{
    // The lock is held through the matching too, so no other match can append to texts while the
    // parts read it.
    const std::lock_guard lock(texts.lock);
    if (!readSearchTexts(records, texts, cancelled))
        return {};
    const RecordNeedle needle(typed.toStdString());
    // One part per 8192 records, between 1 and 4: under 16384 records stay in one part on this
    // thread, 20000 give 2 parts of 10000, and 40000 or more give 4.
    const std::size_t parts = std::clamp<std::size_t>(records.size() / kRecordsPerPartAtLeast, 1, kMatchParts);
    // Rounded up so the parts cover every record; the last part is cut at records.size().
    const std::size_t size = (records.size() + parts - 1) / parts;
    // The later parts on threads of their own, the first on this one; the rows joined in order.
    std::vector<std::future<std::vector<int>>> later;
    for (std::size_t part = 1; part < parts; ++part) {
        const std::size_t first = part * size;
        const std::size_t end = std::min(records.size(), first + size);
        // The lambda borrows texts, needle and cancelled by reference; they stay alive because
        // every future is joined below before this function returns.
        later.push_back(std::async(std::launch::async,
                                   [&, first, end] { return matchingPart(texts, needle, first, end, cancelled); }));
    }
    std::vector<int> rows = matchingPart(texts, needle, 0, std::min(records.size(), size), cancelled);
    // Parts are joined in part order, so rows stay ascending by record index, which is list order.
    for (auto& part : later) {
        const std::vector<int> more = part.get();
        rows.insert(rows.end(), more.begin(), more.end());
    }
    // A cancelled part returned an empty vector that looks like no match; this last check empties
    // the whole result instead of giving a partial one.
    if (cancelled.load())
        return {};
    return rows;
}

} // namespace

// Starts with an empty shared list so _records is never null; the end of every watched match goes
// to matchDone.
RecordListModel::RecordListModel(QObject* parent)
    : QAbstractListModel(parent), _records(std::make_shared<const std::vector<ShopRecord>>())
{
    connect(&_match, &QFutureWatcher<std::vector<int>>::finished, this, &RecordListModel::matchDone);
}

RecordListModel::~RecordListModel() { releaseList(); }

void RecordListModel::releaseList()
{
    // Cancels the pool match and detaches the watcher first, so an old result can never land on
    // the next list.
    if (_matchCancelled)
        _matchCancelled->store(true);
    _matchCancelled.reset();
    _match.setFuture(QFuture<std::vector<int>>());
    auto records = std::exchange(_records, std::make_shared<const std::vector<ShopRecord>>());
    auto rows = std::exchange(_rows, {});
    auto texts = std::exchange(_searchTexts, nullptr);
    _thirdLines.clear();
    _dues.clear();
    // Short lists are freed here as the locals go out of scope; longer ones are moved to
    // releaseInBackground.
    if (records->size() > kReleaseInPlaceRecords)
        releaseInBackground(std::move(records), std::move(rows), std::move(texts));
}

bool RecordListModel::extends(const std::vector<ShopRecord>& records) const
{
    const std::vector<ShopRecord>& shown = *_records;
    // An empty shown list is always replaced, as is one longer than 1024 records, which bounds the
    // comparison; a shorter incoming list cannot extend the shown one.
    if (shown.empty() || shown.size() > kLongestPrefixCompared || records.size() < shown.size())
        return false;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // Compares raw text record by record, so any change in the shown prefix forces a full
        // reset.
        if (shown[i].raw().text() != records[i].raw().text())
            return false;
    }
    return true;
}

void RecordListModel::setRecords(std::shared_ptr<const std::vector<ShopRecord>> records)
{
    if (!records)
        records = std::make_shared<const std::vector<ShopRecord>>();
    // On an extension the caches and search texts stay, because they are keyed by record index and
    // the first records are unchanged.
    if (extends(*records)) {
        appendRest(std::move(records));
        return;
    }
    beginResetModel();
    releaseList();
    _records = std::move(records);
    _all = true;
    // Decided on at most the first 64 records, and only on a reset, never in appendRest, so the
    // card height does not change as rows are appended.
    const std::size_t deciding = std::min(_records->size(), recordsDecidingDetail);
    _showsThirdLine = std::any_of(_records->begin(), _records->begin() + static_cast<std::ptrdiff_t>(deciding),
                                  namesCustomerOrMachine);
    endResetModel();
    if (!_filter.isEmpty()) {
        // _filter is cleared first so that setFilter does not return early on the unchanged text
        // and matches the new list.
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
    // While filtered, no rows are inserted: the new records appear only through the filter run
    // again below.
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

// Unfiltered, a row is its record index; filtered, _rows maps it to one.
int RecordListModel::recordIndex(int row) const { return _all ? row : _rows[static_cast<std::size_t>(row)]; }

const ShopRecord& RecordListModel::recordAt(int row) const
{
    return (*_records)[static_cast<std::size_t>(recordIndex(row))];
}

bool RecordListModel::hasSubtitle(int row) const { return !recordAt(row).subtitle().empty(); }

QString RecordListModel::thirdLineOf(int row) const
{
    const auto index = static_cast<std::size_t>(recordIndex(row));
    // Cached by record index rather than by row, so the value survives a change of filter.
    if (const QString* kept = _thirdLines.find(index))
        return *kept;
    return _thirdLines.keep(index, toQString(rentalCardThirdLine((*_records)[index].raw())));
}

QString RecordListModel::subtitleOf(int row) const { return toQString(recordAt(row).subtitle()); }

const RecordListModel::Due& RecordListModel::dueOf(std::size_t index) const
{
    if (const Due* kept = _dues.find(index))
        return *kept;
    const std::optional<RentalDue> due = rentalDue((*_records)[index]);
    return _dues.keep(index, due ? Due{toQString(due->line()), due->overdue} : Due{});
}

void RecordListModel::setKeyPrefix(const QString& prefix)
{
    _keyPrefix = prefix;
    // Only ControlKeyRole is announced as changed, over every row.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {ControlKeyRole});
}

int RecordListModel::rowOfId(std::string_view id) const
{
    // Goes over the rows shown, so a record hidden by the filter gives -1.
    for (int row = 0; row < rowCount(); ++row)
        if (recordAt(row).id() == id)
            return row;
    return -1;
}

void RecordListModel::setPickedId(std::optional<std::string> id)
{
    if (id == _pickedId)
        return;
    // Both the old and the new row are refreshed so the old check mark clears; either may be -1
    // when it is hidden or was none.
    const int before = _pickedId ? rowOfId(*_pickedId) : -1;
    _pickedId = std::move(id);
    const int after = _pickedId ? rowOfId(*_pickedId) : -1;
    for (const int row : {before, after})
        if (row >= 0)
            emit dataChanged(index(row, 0), index(row, 0), {Qt::CheckStateRole});
}

void RecordListModel::setFilter(const QString& filterText)
{
    // Trimmed before comparing, so "abc " after "abc" starts no new match.
    const QString needle = filterText.trimmed();
    if (needle == _filter)
        return;
    _filter = needle;
    if (_matchCancelled)
        _matchCancelled->store(true); // the older match's rows are never shown
    _matchCancelled.reset();
    // An empty future detaches the watcher from the old match, so its finished signal no longer
    // reaches matchDone.
    _match.setFuture(QFuture<std::vector<int>>());
    if (needle.isEmpty()) {
        // Shows every row at once, without a match.
        finishFilter({}, true);
        return;
    }
    startMatch(needle);
}

void RecordListModel::startMatch(const QString& needle)
{
    if (!_searchTexts)
        _searchTexts = std::make_shared<SearchTexts>();
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    // Up to 2048 records are matched on this thread with a flag that nothing sets; _matchCancelled
    // stays null, so matchDone ignores the watcher.
    if (_records->size() <= kMatchInPlaceRecords) {
        finishFilter(matchingRecords(*_records, *_searchTexts, needle, *cancelled), false);
        return;
    }
    _matchCancelled = cancelled;
    auto promise = std::make_shared<QPromise<std::vector<int>>>();
    // Started before the watcher sees its future, so the watcher counts the match as running until
    // the worker finishes it.
    promise->start();
    _match.setFuture(promise->future());
    // The worker holds what it reads: the model may change its list, or go, meanwhile.
    QThreadPool::globalInstance()->start(
        [promise, records = _records, texts = _searchTexts, needle, cancelled = std::move(cancelled)] {
            std::vector<int> rows = matchingRecords(*records, *texts, needle, *cancelled);
            // A cancelled worker finishes with no result; matchDone then sees a result count of 0
            // and leaves the rows as they are.
            if (!cancelled->load())
                promise->addResult(std::move(rows));
            promise->finish();
        });
}

void RecordListModel::matchDone()
{
    // Only the current match's end counts, and only when it was not cancelled.
    if (!_matchCancelled || !_match.isFinished() || _match.future().resultCount() == 0)
        return;
    // Cleared before finishFilter, marking that no match is in progress.
    _matchCancelled.reset();
    finishFilter(_match.future().takeResult(), false);
}

void RecordListModel::finishFilter(std::vector<int> rows, bool all)
{
    // A full reset rather than row moves, since the filtered rows can differ anywhere.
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
    // An index past rowCount gives no value rather than reading out of range.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ShopRecord& record = recordAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return toQString(record.title());
    case RecordCardDelegate::SubtitleRole:
        return subtitleOf(index.row());
    case RecordCardDelegate::HasSubtitleRole:
        return !record.subtitle().empty();
    case RecordCardDelegate::ShowsThirdLineRole:
        return _showsThirdLine;
    case ControlKeyRole:
        return _keyPrefix + toQString(record.id());
    case Qt::CheckStateRole:
        if (!_pickedId)
            return {};
        return record.id() == *_pickedId ? Qt::Checked : Qt::Unchecked;
    case RecordCardDelegate::DueRole:
        return dueOf(static_cast<std::size_t>(recordIndex(index.row()))).line;
    case RecordCardDelegate::OverdueRole:
        return dueOf(static_cast<std::size_t>(recordIndex(index.row()))).overdue;
    case RecordCardDelegate::ThirdLineRole:
        // Empty for every row when the list shows no third line, so no text is worked out for it.
        return _showsThirdLine ? thirdLineOf(index.row()) : QString();
    case Qt::AccessibleTextRole: {
        // Spoken as the card's lines joined by ", ", skipping empty ones: for example the title,
        // subtitle and due line when there is no third line.
        QString spoken = toQString(record.title());
        const QString subtitle = subtitleOf(index.row());
        if (!subtitle.isEmpty())
            spoken += QStringLiteral(", ") + subtitle;
        const QString thirdLine = _showsThirdLine ? thirdLineOf(index.row()) : QString();
        if (!thirdLine.isEmpty())
            spoken += QStringLiteral(", ") + thirdLine;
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
    // Every valid row is enabled and selectable; none is editable or checkable by the user.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace kelbrook
