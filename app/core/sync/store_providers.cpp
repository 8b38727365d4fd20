/*
 * Defines the providers the header declares. The folder lookup is read once to make the database,
 * the store is built over the database, and the store and the session together give the drafts and
 * the draft sender.
 */
#include "core/sync/store_providers.h"

#include "core/api/api_exception.h"
#include "core/session/gate_controller.h"

#include <optional>
#include <string>
#include <utility>

namespace kelbrook {

const Provider<DatabaseFolders> databaseFoldersProvider{[](Ref) { return DatabaseFolders::system(); }};

// Read, not watched: the database is made once for the container.
const Provider<std::shared_ptr<AppDatabase>> databaseProvider{
    [](Ref ref) { return std::make_shared<AppDatabase>(ref.read(databaseFoldersProvider)); }};

const Provider<std::shared_ptr<ShopStore>> shopStoreProvider{
    [](Ref ref) { return std::make_shared<ShopStore>(ref.watch(databaseProvider)); }};

const AsyncProvider<std::vector<ShopDraft>> draftsProvider{[](Ref ref) -> QCoro::Task<std::vector<ShopDraft>> {
    // The session is watched first, so the drafts are read again when the signed-in shop changes.
    // When signed out, the provider returns before shopStoreProvider is read at all.
    const std::optional<ShopSession> session = ref.watch(sessionProvider);
    if (!session)
        co_return std::vector<ShopDraft>{}; // signed out: the database is not touched
    const std::shared_ptr<ShopStore> store = ref.watch(shopStoreProvider);
    auto reading = store->drafts(session->companyId);
    // The store's reading is awaited inside the provider's task, so the drafts provider stays
    // loading until the database answers.
    std::vector<ShopDraft> drafts = co_await reading;
    co_return drafts;
}};

const Provider<std::shared_ptr<DraftSync>> draftSyncProvider{
    [](Ref ref) { return std::make_shared<DraftSync>(ref.watch(shopApiProvider), ref.watch(shopStoreProvider)); }};

} // namespace kelbrook
