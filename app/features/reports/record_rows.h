#pragma once

#include "core/json/json_text_value.h"
#include "core/json/json_value.h"
#include "core/records/shop_record.h"

#include <QWidget>

#include <vector>

namespace kelbrook {

// The raw objects of records, for an export, as the service reader builds them (a whole number too
// large for 64 bits as the text of all its digits).
std::vector<Json> rawOf(const std::vector<ShopRecord>& records);

// The figures of a report (an object in compact text) for an export, read as rawOf reads objects.
Json figuresForCsv(JsonTextValue figures);

// A RecordListView of the records for a column that scrolls as a whole: it fills the height it is
// given but never goes below minimumHeight, scrolling itself within that.
QWidget* recordRows(std::vector<ShopRecord> records, int minimumHeight = 280);

} // namespace kelbrook
