/*
 * Defines the two platform console families. Each one watches the platform session and the service
 * client, so a change to either reruns it, and each fetches with the session's access token.
 */
#include "core/session/platform_providers.h"

#include "core/api/api_exception.h"
#include "core/session/gate_controller.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace kelbrook {

const AsyncFamily<JsonObjectText> platformObjectProvider{[](Ref ref, std::string path) -> QCoro::Task<JsonObjectText> {
    const std::optional<PlatformSession> session = ref.watch(platformSessionProvider);
    // Thrown before the client is read, so no request is made without a session.
    if (!session)
        throw ApiException::signInFirst();
    const std::shared_ptr<ShopApi> api = ref.watch(shopApiProvider);
    auto loading = api->platformObject(session->accessToken, std::move(path));
    JsonObjectText object = co_await loading;
    co_return object;
}};

const AsyncFamily<std::vector<ShopRecord>> platformListProvider{
    [](Ref ref, std::string path) -> QCoro::Task<std::vector<ShopRecord>> {
        const std::optional<PlatformSession> session = ref.watch(platformSessionProvider);
        if (!session)
            throw ApiException::signInFirst();
        const std::shared_ptr<ShopApi> api = ref.watch(shopApiProvider);
        auto loading = api->platformList(session->accessToken, std::move(path));
        JsonObjectList objects = co_await loading;
        // The list is turned into records off the window's thread, and the coroutine resumes here
        // afterwards.
        auto making = shopRecordsOffTheWindow(std::move(objects));
        std::vector<ShopRecord> records = co_await making;
        co_return records;
    }};

} // namespace kelbrook
