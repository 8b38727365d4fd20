#pragma once

// The app-wide providers of the service's lists and objects for the shop signed in. Screens that
// only show lists include this header: it brings in no database header.
//
//   listProvider(path)        ShopList of the service list; "/customers", "/equipment" and "/rentals"
//                             fall back to the shop's last good copy when the service fails
//   objectProvider(path)      the service object; never cached
//   listFirstRowsProvider     the first rows of long lists still being read, by path
//
// Both read the session and the service client from the gate's providers
// (core/session/gate_controller.h) and the shop's saved copies from core/sync/store_providers.h.

#include "core/json/json_object_text.h"
#include "core/json/json_value.h"
#include "core/records/shop_list.h"
#include "core/state/provider_container.h"

#include <map>
#include <memory>
#include <string>

namespace kelbrook {

// The first rows of the lists that listProvider is still reading, by path: a screen may show them in
// place of the busy spinner while the rest of a long list is read. They are never the list: a list
// refused after its first rows were read ends as its error like any other, and its rows are gone.
struct ListFirstRows {
    std::map<std::string, std::shared_ptr<const ShopList>> byPath;

    // The first rows read of the list at path, or null.
    std::shared_ptr<const ShopList> of(const std::string& path) const;
    bool operator==(const ListFirstRows&) const = default;
};

class ListFirstRowsController : public Notifier<ListFirstRows> {
public:
    ListFirstRows build() override { return {}; }
    void show(const std::string& path, std::shared_ptr<const ShopList> rows);
    // Drops the rows of path when they are still these (a newer load may have put its own).
    void drop(const std::string& path, const std::shared_ptr<const ShopList>& rows);
};

// Set by listProvider from another thread's reading (through the window's event loop) and dropped
// when that load ends, whichever way it ends.
extern const NotifierProvider<ListFirstRowsController> listFirstRowsProvider;

// One service list per path, for the shop signed in (ApiException 401 "Sign in first." without a
// shop session; nothing is asked then). A successful load of a cached path is saved as the shop's
// copy before it is shown; when the service fails with an ApiException the shop's saved copy is
// yielded with fromCache set, and without one that ApiException stands. Any other failure (the
// database's) passes through. Rebuilt when the session changes; discarded when nothing watches it.
extern const AsyncFamily<ShopList> listProvider;

// One service object per path for the shop signed in (401 "Sign in first." without a session).
extern const AsyncFamily<JsonObjectText> objectProvider;

} // namespace kelbrook
