#pragma once

// The app-wide providers of the local database, the list cache, the drafts and their sending; the
// service's lists and objects are in core/sync/list_providers.h. They read the session and the service client from the gate's
// providers (core/session/gate_controller.h).
//
//   databaseFoldersProvider   where the database file goes (the user's documents folder); tests
//                             point it at a temporary folder
//   databaseProvider          the one AppDatabase; closed once the container ends
//   shopStoreProvider         the ShopStore over that database
//   draftsProvider            the current shop's drafts, newest first; empty when signed out
//   draftSyncProvider         the DraftSync that sends the drafts
//
// A test container with its own folder and service:
//     ProviderContainer container({serviceBaseUrlProvider.overrideWithValue(server.baseUrl()),
//                                  databaseFoldersProvider.overrideWithValue(folders)});

#include "core/database/app_database.h"
#include "core/database/shop_store.h"
#include "core/json/json_value.h"
#include "core/state/provider_container.h"
#include "core/sync/draft_sync.h"
#include "core/sync/list_providers.h"

#include <memory>
#include <optional>
#include <vector>

namespace kelbrook {

// The folder lookups of the database (read once, when the database is made).
extern const Provider<DatabaseFolders> databaseFoldersProvider;

// Made on first read; nothing touches the disk until the first statement. Lives as long as the
// container: the database closes when the container ends and the last statement in flight is done.
extern const Provider<std::shared_ptr<AppDatabase>> databaseProvider;

// The store over databaseProvider's database.
extern const Provider<std::shared_ptr<ShopStore>> shopStoreProvider;

// The current shop's drafts of both statuses, newest first; an empty list (and no database work)
// when no shop is signed in. Discarded when nothing watches it.
extern const AsyncProvider<std::vector<ShopDraft>> draftsProvider;

// The sender of drafts over shopApiProvider's client and shopStoreProvider's store.
extern const Provider<std::shared_ptr<DraftSync>> draftSyncProvider;

} // namespace kelbrook
