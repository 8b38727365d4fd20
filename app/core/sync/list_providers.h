#pragma once

// The app-wide providers of the service's lists and objects for the shop signed in. Screens that
// only show lists include this header: it brings in no database header.
//
//   listProvider(path)        ShopList of the service list; "/customers", "/equipment" and "/rentals"
//                             fall back to the shop's last good copy when the service fails
//   objectProvider(path)      the service object; never cached
//
// Both read the session and the service client from the gate's providers
// (core/session/gate_controller.h) and the shop's saved copies from core/sync/store_providers.h.

#include "core/api/json_codec.h"
#include "core/records/shop_list.h"
#include "core/state/provider_container.h"

namespace kelbrook {

// One service list per path, for the shop signed in (ApiException 401 "Sign in first." without a
// shop session; nothing is asked then). A successful load of a cached path is saved as the shop's
// copy before it is shown; when the service fails with an ApiException the shop's saved copy is
// yielded with fromCache set, and without one that ApiException stands. Any other failure (the
// database's) passes through. Rebuilt when the session changes; discarded when nothing watches it.
extern const AsyncFamily<ShopList> listProvider;

// One service object per path for the shop signed in (401 "Sign in first." without a session).
extern const AsyncFamily<Json> objectProvider;

} // namespace kelbrook
