#pragma once

#include "core/records/shop_record.h"

#include <QAbstractListModel>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kelbrook {

// The rows of a RecordListView: every record in list order, or, while a filter text is set, the
// records whose title, subtitle, or customer, mobile and machine (rentalPartiesText) contain it
// (case-insensitive). The latter texts are read once per record, by the first filter that reaches it. The model holds the records and the
// row numbers shown, nothing per row beyond that.
//
// Filtering runs in slices on the event loop, a few milliseconds each, so that a long list never
// freezes the window: the rows shown stay as they were until the whole list has been looked at, then
// change at once (filtered()). A newer filter text abandons the slice work of an older one.
class RecordListModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit RecordListModel(QObject* parent = nullptr);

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
    void runSlice();
    // The parties text of the record at index, read on first use.
    std::string_view partiesOf(std::size_t index);
    void finishFilter(std::vector<int> rows, bool all);

    std::shared_ptr<const std::vector<ShopRecord>> _records;
    std::vector<int> _rows; // record indexes shown when _all is false
    bool _showsDetail = false;
    mutable std::unordered_map<std::size_t, QString> _details; // by record index, once shown
    bool _all = true;
    QString _filter;

    // Work of the filter in progress.
    QTimer _sliceTimer;
    QString _needle;
    std::size_t _next = 0;
    std::vector<int> _matching;
    // The parties texts of the first records, end to end, and where each ends.
    std::string _partiesTexts;
    std::vector<std::uint32_t> _partiesEnds;
};

} // namespace kelbrook
