#include "features/reports/record_rows.h"

#include "features/records/record_list_view.h"

namespace kelbrook {

std::vector<Json> rawOf(const std::vector<ShopRecord>& records)
{
    std::vector<Json> raw;
    raw.reserve(records.size());
    // As the service reader builds values: a whole number too large for 64 bits stays the text of
    // its digits instead of becoming a fraction that loses them.
    for (const ShopRecord& record : records) {
        Json object = parseServiceJson(record.raw().text());
        raw.push_back(object.is_discarded() ? record.raw().value() : std::move(object));
    }
    return raw;
}

Json figuresForCsv(JsonTextValue figures)
{
    Json value = parseServiceJson(figures.text());
    return value.is_discarded() ? parseStoredJson(figures.text()) : value;
}

QWidget* recordRows(std::vector<ShopRecord> records, int minimumHeight)
{
    auto* view = new RecordListView(std::move(records));
    view->setMinimumHeight(minimumHeight);
    view->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    return view;
}

} // namespace kelbrook
