#pragma once

// A sandbox shop service on an ephemeral loopback port with the demo seed, and the app's own service
// client pointed at it. Passwords are read from the seed file, as a person would.

#include "core/api/api_exception.h"
#include "core/api/http_shop_api.h"
#include "core/api/json_codec.h"
#include "core/api/shop_session.h"
#include "sandbox_service.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelbrook::test {

// The seeded account identifiers, one per kind.
inline constexpr const char* oneShopAccount = "counter@sharma-tools.in";
inline constexpr const char* twoShopAccount = "owner@sharma-tools.in";
inline constexpr const char* fullOperatorAccount = "ops@kelbrook.example";
inline constexpr const char* auditOperatorAccount = "auditor@kelbrook.example";
inline constexpr const char* noShopAccount = "newhire@gupta-hire.in";

inline const Json& demoSeed()
{
    static const Json seed = SandboxState::loadSeedFile(KELBROOK_SANDBOX_SEED);
    return seed;
}

inline const Json& seedAccount(const std::string& identifier)
{
    for (const Json& account : demoSeed()["accounts"])
        if (account["identifier"] == identifier)
            return account;
    throw std::logic_error("no seeded account " + identifier);
}

inline std::string seedPassword(const std::string& identifier)
{
    return seedAccount(identifier)["password"].get<std::string>();
}

// The app's HttpShopApi with each of its seven operations run to completion.
class ShopCalls {
public:
    ShopCalls(const std::string& baseUrl, std::chrono::milliseconds headTimeout) : _api(baseUrl, headTimeout) {}

    ShopLogin login(const std::string& identifier, const std::string& password)
    {
        return runTask(_api.login(identifier, password));
    }
    void logout(const std::string& accessToken) { runTask(_api.logout(accessToken)); }
    std::vector<Json> getList(const ShopSession& session, const std::string& path)
    {
        return runTask(_api.getList(session, path)).objects();
    }
    Json getObject(const ShopSession& session, const std::string& path)
    {
        return runTask(_api.getObject(session, path));
    }
    Json post(const ShopSession& session, const std::string& path, const Json& body,
              std::optional<std::string> idempotencyKey = std::nullopt)
    {
        return runTask(_api.post(session, path, body, std::move(idempotencyKey)));
    }
    Json platformObject(const std::string& accessToken, const std::string& path)
    {
        return runTask(_api.platformObject(accessToken, path));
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
    void SetUp() override
    {
        service.start();
        calls = makeShopCalls(service.baseUrl(), std::chrono::seconds(5));
    }

    void TearDown() override { service.stop(); }

    ShopLogin login(const std::string& identifier) { return calls->login(identifier, seedPassword(identifier)); }

    // Signs in and picks the shop at `companyIndex` of the account's list.
    ShopSession shopSession(const std::string& identifier = oneShopAccount, std::size_t companyIndex = 0)
    {
        const ShopLogin signedIn = login(identifier);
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
        try {
            call();
        } catch (const ApiException& error) {
            return error;
        }
        ADD_FAILURE() << "the call did not fail with an ApiException";
        return ApiException(-1, "");
    }

    SandboxService service{demoSeed()};
    std::unique_ptr<ShopCalls> calls;
};

} // namespace kelbrook::test
