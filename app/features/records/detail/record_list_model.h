#pragma once

#include "core/records/shop_record.h"

#include <QAbstractListModel>
#include <QFutureWatcher>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kelbrook {

// The rows of a RecordListView: every record in list order, or, while a filter text is set, the
// records whose title, subtitle, or customer, mobile and machine (rentalPartiesText) contain it
// (case-insensitive). The model holds the records and the row numbers shown; the texts worked out
// for the rows drawn are kept in a cache of a fixed size, not per row seen.
//
// A short list is filtered at once. A long one is matched on a worker thread while the window goes
// on drawing: the rows shown stay as they were until every record has been looked at, then change
// in one step (filtered()). A newer filter text cancels the match of an older one. The parties
// texts are read once per list, by the first match that needs them, and kept for the next ones.
//
// What a long list leaves behind when it is replaced or the model goes is freed on a worker too.
// Texts worked out for rows, kept for the last rows asked in a fixed number of places: a list of any
// length keeps no more than this, and no place is ever allocated again.
class RowTextCache {
public:
    // The text kept for the record at index, or null.
    const QString* find(std::size_t index) const;
    const QString& keep(std::size_t index, QString text);
    void clear();

private:
    static constexpr std::size_t kPlaces = 512; // several screens of cards
    struct Place {
        std::size_t index = SIZE_MAX;
        QString text;
    };
    std::vector<Place> _places;
};

// The parties texts of one list's records, end to end, read once for all filters of that list. Read
// on a worker and then only read: shared by the matches on workers under its lock.
struct PartiesTexts {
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
    bool showsDetail() const { return _showsDetail; }
    // The third line of the row: the customer, mobile and machine, then the amounts with their labels
    // ("Rent ₹750.00 · Deposit ₹3,000.00"; rentalCardDetailText), worked out when first asked.
    QString detailOf(int row) const;
    // The second line of the row: the record's subtitle, as it is.
    QString subtitleOf(int row) const;

    // Narrows the rows to the records that contain text (trimmed; empty shows every record).
    void setFilter(const QString& text);
    QString filter() const { return _filter; }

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
    void finishFilter(std::vector<int> rows, bool all);
    // Hands what the model holds for its list to a worker to free, leaving the model empty.
    void releaseList();

    std::shared_ptr<const std::vector<ShopRecord>> _records;
    std::vector<int> _rows; // record indexes shown when _all is false
    bool _showsDetail = false;
    mutable RowTextCache _details; // the third lines of the rows drawn lately
    bool _all = true;
    QString _filter;

    // The parties texts of the list, read by the first match that needs them.
    std::shared_ptr<PartiesTexts> _parties;
    // The match on a worker in progress, if any.
    std::shared_ptr<std::atomic<bool>> _matchCancelled;
    QFutureWatcher<std::vector<int>> _match;
};

} // namespace kelbrook
