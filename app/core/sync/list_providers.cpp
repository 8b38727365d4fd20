#include "core/sync/list_providers.h"

#include "core/api/api_exception.h"
#include "core/session/gate_controller.h"
#include "core/sync/store_providers.h"

#include <optional>
#include <string>
#include <utility>

namespace kelbrook {

namespace {

ShopList toShopList(const JsonObjectList& objects, bool fromCache)
{
    ShopList list;
    list.records = shopRecords(objects);
    list.fromCache = fromCache;
    return list;
}

} // namespace

const AsyncFamily<ShopList> listProvider{[](Ref ref, std::string path) -> QCoro::Task<ShopList> {
    const std::optional<ShopSession> session = ref.watch(sessionProvider);
    if (!session)
        throw ApiException::signInFirst();
    // Held in this frame: the providers may be rebuilt while the load is out.
    const std::shared_ptr<ShopStore> store = ref.watch(shopStoreProvider);
    const std::shared_ptr<ShopApi> api = ref.watch(shopApiProvider);

    std::optional<ApiException> failure;
    try {
        auto loading = api->getList(*session, path);
        JsonObjectList objects = co_await loading;
        ShopList list = toShopList(objects, false);
        // The records share the objects' text with the store's copy: nothing is copied.
        auto saving = store->saveList(session->companyId, path, std::move(objects)); // nothing for other paths
        co_await saving;
        co_return list;
    } catch (const ApiException& e) {
        failure = e; // anything else (the database failing to save) passes through
    }
    // The service failed: the shop's last good copy, if there is one.
    auto reading = store->readList(session->companyId, path);
    std::optional<JsonObjectList> copy = co_await reading;
    if (!copy)
        throw *failure;
    co_return toShopList(*copy, true);
}};

const AsyncFamily<Json> objectProvider{[](Ref ref, std::string path) -> QCoro::Task<Json> {
    const std::optional<ShopSession> session = ref.watch(sessionProvider);
    if (!session)
        throw ApiException::signInFirst();
    const std::shared_ptr<ShopApi> api = ref.watch(shopApiProvider);
    auto loading = api->getObject(*session, std::move(path));
    Json object = co_await loading;
    co_return object;
}};

} // namespace kelbrook
