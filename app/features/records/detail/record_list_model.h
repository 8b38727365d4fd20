#pragma once

#include "core/records/shop_record.h"

#include <QAbstractListModel>
#include <QFutureWatcher>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelbrook {

// The rows of a RecordListView: every record in list order, or, while a filter text is set, the
// records that hold it by the one filter rule of every list (RecordNeedle over recordSearchText:
// number, title, subtitle, customer, mobile, machine, its code and QR text). The model holds the
// records and the row numbers shown; the texts worked out for the rows drawn are kept in a cache of
// a fixed size, not per row seen.
//
// A short list is filtered at once. A long one is matched on a worker thread while the window goes
// on drawing: the rows shown stay as they were until every record has been looked at, then change
// in one step (filtered()). A newer filter text cancels the match of an older one. The search texts
// are read once per list, by the first match that needs them, and kept for the next ones.
//
// A row's control key is a prefix ("record_" unless set) and the record's id; the row of the picked
// id (setPickedId) is checked (Qt::CheckStateRole), and a record with an "ends_at" gives its due line
// (DueRole) and whether it is overdue (OverdueRole).
//
// What a long list leaves behind when it is replaced or the model goes is freed on a worker too.
// Values worked out for rows, kept for the last rows asked in a fixed number of places: a list of
// any length keeps no more than this, and no place is ever allocated again.
template <class T>
class RowCache {
public:
    // The value kept for the record at index, or null.
    const T* find(std::size_t index) const
    {
        if (_places.empty())
            return nullptr;
        const Place& place = _places[index % kPlaces];
        return place.index == index ? &place.value : nullptr;
    }
    const T& keep(std::size_t index, T value)
    {
        if (_places.empty())
            _places.resize(kPlaces);
        Place& place = _places[index % kPlaces];
        place.index = index;
        place.value = std::move(value);
        return place.value;
    }
    void clear() { _places.clear(); }

private:
    static constexpr std::size_t kPlaces = 512; // several screens of cards
    struct Place {
        std::size_t index = SIZE_MAX;
        T value{};
    };
    std::vector<Place> _places;
};

// The search texts of one list's records, end to end, read once for all filters of that list. Read
// on a worker and then only read: shared by the matches on workers under its lock.
struct SearchTexts {
    std::mutex lock;
    bool complete = false;
    std::string texts;
    std::vector<std::uint32_t> ends; // where each record's text ends
};

class RecordListModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit RecordListModel(QObject* parent = nullptr);
    ~RecordListModel() override;

    // Shows these records. When they begin with the records shown (the first rows of a list, shown
    // while the rest was read), the rest is added after them and the rows shown stay.
    void setRecords(std::shared_ptr<const std::vector<ShopRecord>> records);
    const std::vector<ShopRecord>& records() const { return *_records; }
    // The record shown in the row; the row must be valid.
    const ShopRecord& recordAt(int row) const;
    bool hasSubtitle(int row) const;
    // Whether every card shows a third line naming the customer, mobile and machine: decided once per
    // list, by whether its first records name a customer or a machine (rentals do; customers and
    // machines themselves do not), so that the cards of one list are all the same height.
    bool showsThirdLine() const { return _showsThirdLine; }
    // The third line of the row: the customer, mobile and machine, then the amounts with their labels
    // ("Rent ₹750.00 · Deposit ₹3,000.00"; rentalCardThirdLine), worked out when first asked.
    QString thirdLineOf(int row) const;
    // The second line of the row: the record's subtitle, as it is.
    QString subtitleOf(int row) const;

    // Narrows the rows to the records that contain text (trimmed; empty shows every record).
    void setFilter(const QString& text);
    QString filter() const { return _filter; }

    void setKeyPrefix(const QString& prefix);
    // The record whose row is drawn as picked; none when nullopt.
    void setPickedId(std::optional<std::string> id);
    const std::optional<std::string>& pickedId() const { return _pickedId; }
    // The row that shows the record with the id, or -1.
    int rowOfId(std::string_view id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The rows shown now follow the current filter text.
    void filtered();

private:
    // Lists longer than this are never compared with new records: they are replaced.
    static constexpr std::size_t kLongestPrefixCompared = 1024;

    bool extends(const std::vector<ShopRecord>& records) const;
    void appendRest(std::shared_ptr<const std::vector<ShopRecord>> records);
    int recordIndex(int row) const;
    void startMatch(const QString& needle);
    void matchDone();
    struct Due {
        QString line; // empty when the record names no due date
        bool overdue = false;
    };
    // The due line of the record at index, worked out when first asked.
    const Due& dueOf(std::size_t index) const;
    void finishFilter(std::vector<int> rows, bool all);
    // Hands what the model holds for its list to a worker to free, leaving the model empty.
    void releaseList();

    std::shared_ptr<const std::vector<ShopRecord>> _records;
    std::vector<int> _rows; // record indexes shown when _all is false
    bool _showsThirdLine = false;
    mutable RowCache<QString> _thirdLines; // the third lines of the rows drawn lately
    mutable RowCache<Due> _dues;           // likewise, their due lines
    bool _all = true;
    QString _filter;

    // The search texts of the list, read by the first match that needs them.
    std::shared_ptr<SearchTexts> _searchTexts;
    // The match on a worker in progress, if any.
    std::shared_ptr<std::atomic<bool>> _matchCancelled;
    QFutureWatcher<std::vector<int>> _match;
    QString _keyPrefix = QStringLiteral("record_");
    std::optional<std::string> _pickedId;
};

} // namespace kelbrook
