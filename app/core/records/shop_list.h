#pragma once

#include "core/records/shop_record.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace kelbrook {

// The result of a list load: the records in the order of the service's (or the cached) array.
struct ShopList {
    std::vector<ShopRecord> records;
    bool fromCache = false;
    // For a list from the cache: when that copy was saved, in seconds since 1970 (UTC), when known.
    std::optional<std::int64_t> savedAtSeconds;
};

} // namespace kelbrook
