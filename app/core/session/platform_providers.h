#pragma once

// The platform console's service data, for the operator signed in. Both families need a platform
// session (ApiException 401 "Sign in first." without one, and nothing is asked then) and are
// recomputed whenever the platform session changes; a member is discarded when nothing watches it.
//
//   platformObjectProvider(path)   the object that platformObject gives for the path
//   platformListProvider(path)     the records of the list that platformList gives for the path

#include "core/json/json_object_text.h"
#include "core/records/shop_record.h"
#include "core/state/provider_container.h"

#include <vector>

namespace kelbrook {

extern const AsyncFamily<JsonObjectText> platformObjectProvider;
extern const AsyncFamily<std::vector<ShopRecord>> platformListProvider;

} // namespace kelbrook
