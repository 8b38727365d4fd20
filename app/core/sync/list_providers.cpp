#include "core/sync/list_providers.h"

#include "core/api/api_exception.h"
#include "core/session/gate_controller.h"
#include "core/sync/store_providers.h"

#include <optional>
#include <string>
#include <utility>

namespace kelbrook {

namespace {

QCoro::Task<ShopList> toShopList(JsonObjectList objects, bool fromCache)
{
    ShopList list;
    auto making = shopRecordsOffTheWindow(std::move(objects));
    list.records = co_await making;
    list.fromCache = fromCache;
    co_return list;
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
        auto listing = toShopList(objects, false);
        ShopList list = co_await listing;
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
    auto listing = toShopList(std::move(*copy), true);
    ShopList list = co_await listing;
    co_return list;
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
