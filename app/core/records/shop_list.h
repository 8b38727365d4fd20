#pragma once

#include "core/records/shop_record.h"

#include <vector>

namespace kelbrook {

// The result of a list load: the records in the order of the service's (or the cached) array.
struct ShopList {
    std::vector<ShopRecord> records;
    bool fromCache = false;
};

} // namespace kelbrook
