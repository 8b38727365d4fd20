#pragma once

// The app-wide providers of the local database, the list cache, the service's lists and objects,
// the drafts and their sending. They read the session and the service client from the gate's
// providers (core/session/gate_controller.h).
//
//   databaseFoldersProvider   where the database file goes (the user's documents folder); tests
//                             point it at a temporary folder
//   databaseProvider          the one AppDatabase; closed once the container ends
//   shopStoreProvider         the ShopStore over that database
//   listProvider(path)        ShopList of the service list; "/customers", "/equipment" and "/rentals"
//                             fall back to the shop's last good copy when the service fails
//   objectProvider(path)      the service object; never cached
//   draftsProvider            the current shop's drafts, newest first; empty when signed out
//   draftSyncProvider         the DraftSync that sends the drafts
//
// A test container with its own folder and service:
//     ProviderContainer container({serviceBaseUrlProvider.overrideWithValue(server.baseUrl()),
//                                  databaseFoldersProvider.overrideWithValue(folders)});

#include "core/api/json_codec.h"
#include "core/database/app_database.h"
#include "core/database/shop_store.h"
#include "core/state/provider_container.h"
#include "core/sync/draft_sync.h"

#include <memory>
#include <vector>

namespace kelbrook {

// The folder lookups of the database (read once, when the database is made).
extern const Provider<DatabaseFolders> databaseFoldersProvider;

// Made on first read; nothing touches the disk until the first statement. Lives as long as the
// container: the database closes when the container ends and the last statement in flight is done.
extern const Provider<std::shared_ptr<AppDatabase>> databaseProvider;

// The store over databaseProvider's database.
extern const Provider<std::shared_ptr<ShopStore>> shopStoreProvider;

// One service list per path, for the shop signed in (ApiException 401 "Sign in first." without a
// shop session; nothing is asked then). A successful load of a cached path is saved as the shop's
// copy before it is shown; when the service fails with an ApiException the shop's saved copy is
// yielded with fromCache set, and without one that ApiException stands. Any other failure (the
// database's) passes through. Rebuilt when the session changes; discarded when nothing watches it.
extern const AsyncFamily<ShopList> listProvider;

// One service object per path for the shop signed in (401 "Sign in first." without a session).
extern const AsyncFamily<Json> objectProvider;

// The current shop's drafts of both statuses, newest first; an empty list (and no database work)
// when no shop is signed in. Discarded when nothing watches it.
extern const AsyncProvider<std::vector<ShopDraft>> draftsProvider;

// The sender of drafts over shopApiProvider's client and shopStoreProvider's store.
extern const Provider<std::shared_ptr<DraftSync>> draftSyncProvider;

} // namespace kelbrook
