/*
 * Wraps the app's HttpShopApi in blocking calls and gives sandbox tests a fixture that owns a
 * sandbox shop and a client aimed at it. The fixture's members are built in declaration order:
 * `shop` first, then `service` taken from it, then `calls` built from the service's base URL with
 * a five-second head timeout. Reordering them would read a member that is not yet built. Tests
 * sign in with login() or shopSession(), reach shop paths through list(), object() and post(), and
 * use failure() to catch the ApiException that a refused call throws.
 */
#pragma once

// The sandbox shop service (support/sandbox_shop.h) and the app's own service client pointed at it.

#include "core/api/api_exception.h"
#include "core/api/http_shop_api.h"
#include "core/api/shop_session.h"
#include "core/json/json_value.h"
#include "support/run_task.h"
#include "support/sandbox_shop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelbrook::test {

// The app's HttpShopApi with each of its seven operations run to completion.
class ShopCalls {
public:
    // Every call below goes through this one client, so all of them share its base URL and head
    // timeout.
    ShopCalls(const std::string& baseUrl, std::chrono::milliseconds headTimeout) : _api(baseUrl, headTimeout) {}

    ShopLogin login(const std::string& identifier, const std::string& password)
    {
        return runTask(_api.login(identifier, password));
    }
    void logout(const std::string& accessToken) { runTask(_api.logout(accessToken)); }
    std::vector<Json> getList(const ShopSession& session, const std::string& path)
    {
        // Only the records that the list result's objects() yields are returned.
        return runTask(_api.getList(session, path)).objects();
    }
    Json getObject(const ShopSession& session, const std::string& path)
    {
        return runTask(_api.getObject(session, path)).value();
    }
    Json post(const ShopSession& session, const std::string& path, const Json& body,
              std::optional<std::string> idempotencyKey = std::nullopt)
    {
        // With no key, the service refuses drafts with 400 "Send every draft with an
        // Idempotency-Key." (see RefusesDraftsThatCannotApply).
        return runTask(_api.post(session, path, body, std::move(idempotencyKey))).value();
    }
    // Platform calls take only a token and no ShopSession, so no shop is chosen; a shop path
    // reached this way answers 403 "Choose a shop first."
    Json platformObject(const std::string& accessToken, const std::string& path)
    {
        return runTask(_api.platformObject(accessToken, path)).value();
    }
    std::vector<Json> platformList(const std::string& accessToken, const std::string& path)
    {
        return runTask(_api.platformList(accessToken, path)).objects();
    }

private:
    HttpShopApi _api;
};

inline std::unique_ptr<ShopCalls> makeShopCalls(const std::string& baseUrl, std::chrono::milliseconds headTimeout)
{
    return std::make_unique<ShopCalls>(baseUrl, headTimeout);
}

class SandboxFixture : public ::testing::Test {
protected:
    ShopLogin login(const std::string& identifier)
    {
        // The password comes from SandboxShop::password, so this can sign in only the sandbox's
        // own accounts.
        return calls->login(identifier, SandboxShop::password(identifier));
    }

    // Signs in and picks the shop at `companyIndex` of the account's list.
    ShopSession shopSession(const std::string& identifier = oneShopAccount, std::size_t companyIndex = 0)
    {
        const ShopLogin signedIn = login(identifier);
        // An index past the end throws rather than reading out of range; for example,
        // noShopAccount has zero shops, so even index 0 throws.
        if (companyIndex >= signedIn.companies.size())
            throw std::logic_error(identifier + " has no shop at that place");
        return ShopSession::fromLogin(signedIn, signedIn.companies[companyIndex]);
    }

    std::vector<Json> list(const ShopSession& session, const std::string& path)
    {
        return calls->getList(session, path);
    }
    Json object(const ShopSession& session, const std::string& path) { return calls->getObject(session, path); }
    Json post(const ShopSession& session, const std::string& path, const Json& body,
              std::optional<std::string> key = std::nullopt)
    {
        return calls->post(session, path, body, std::move(key));
    }

    // The ApiException that a call ends with; fails the test when it succeeds or fails otherwise.
    template <typename Call>
    static ApiException failure(Call call)
    {
        // An exception of any other type is not caught here and leaves the test through gtest's
        // own handler.
        try {
            call();
        } catch (const ApiException& error) {
            return error;
        }
        ADD_FAILURE() << "the call did not fail with an ApiException";
        // ADD_FAILURE records a failure without stopping the test, so a value is still needed; its
        // status of -1 and empty message match none of the statuses the tests expect.
        return ApiException(-1, "");
    }

    // The service, and with it every token and record, belongs to this fixture instance, so each
    // test starts with its own shop.
    SandboxShop shop;
    SandboxService& service = shop.service();
    std::unique_ptr<ShopCalls> calls = makeShopCalls(service.baseUrl(), std::chrono::seconds(5));
};

} // namespace kelbrook::test
