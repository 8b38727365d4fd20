#include "features/reports/record_rows.h"

#include "features/records/record_list_view.h"

namespace kelbrook {

std::vector<ShopRecord> recordsOf(const Json& rows)
{
    std::vector<ShopRecord> records;
    if (!rows.is_array())
        return records;
    for (const Json& row : rows) {
        if (row.is_object())
            records.push_back(ShopRecord::fromJson(row));
    }
    return records;
}

std::vector<Json> rawOf(const std::vector<ShopRecord>& records)
{
    std::vector<Json> raw;
    raw.reserve(records.size());
    for (const ShopRecord& record : records)
        raw.push_back(record.raw.value());
    return raw;
}

QWidget* recordRows(std::vector<ShopRecord> records, int minimumHeight)
{
    auto* view = new RecordListView(std::move(records));
    view->setMinimumHeight(minimumHeight);
    view->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    return view;
}

} // namespace kelbrook
