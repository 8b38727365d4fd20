#pragma once

// A sandbox shop service on an ephemeral loopback port with the demo seed, and a shop client pointed
// at it. The client is the app's own HttpShopApi; where the tree does not hold it yet, a plain HTTP
// client that reads answers by the same rules stands in. Passwords are read from the seed file, as a
// person would.

#include "core/api/api_exception.h"
#include "core/api/json_codec.h"
#include "core/session/shop_session.h"
#include "sandbox_service.h"

#if !defined(KELBROOK_SANDBOX_TESTS_WITH_HTTPLIB) && __has_include("core/api/http_shop_api.h") && \
    __has_include("support/run_task.h")
#define KELBROOK_SANDBOX_TESTS_WITH_SHOP_API 1
#include "core/api/http_shop_api.h"
#include "support/run_task.h"
#else
#include <httplib.h>
#endif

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

// The seven service operations, called to completion.
class ShopCalls {
public:
    virtual ~ShopCalls() = default;
    virtual ShopLogin login(const std::string& identifier, const std::string& password) = 0;
    virtual void logout(const std::string& accessToken) = 0;
    virtual std::vector<Json> getList(const ShopSession& session, const std::string& path) = 0;
    virtual Json getObject(const ShopSession& session, const std::string& path) = 0;
    virtual Json post(const ShopSession& session, const std::string& path, const Json& body,
                      std::optional<std::string> idempotencyKey = std::nullopt) = 0;
    virtual Json platformObject(const std::string& accessToken, const std::string& path) = 0;
    virtual std::vector<Json> platformList(const std::string& accessToken, const std::string& path) = 0;
};

#ifdef KELBROOK_SANDBOX_TESTS_WITH_SHOP_API

class ShopApiCalls : public ShopCalls {
public:
    ShopApiCalls(const std::string& baseUrl, std::chrono::milliseconds headTimeout) : _api(baseUrl, headTimeout) {}
    ShopLogin login(const std::string& identifier, const std::string& password) override
    {
        return runTask(_api.login(identifier, password));
    }
    void logout(const std::string& accessToken) override { runTask(_api.logout(accessToken)); }
    std::vector<Json> getList(const ShopSession& session, const std::string& path) override
    {
        return runTask(_api.getList(session, path));
    }
    Json getObject(const ShopSession& session, const std::string& path) override
    {
        return runTask(_api.getObject(session, path));
    }
    Json post(const ShopSession& session, const std::string& path, const Json& body,
              std::optional<std::string> idempotencyKey) override
    {
        return runTask(_api.post(session, path, body, std::move(idempotencyKey)));
    }
    Json platformObject(const std::string& accessToken, const std::string& path) override
    {
        return runTask(_api.platformObject(accessToken, path));
    }
    std::vector<Json> platformList(const std::string& accessToken, const std::string& path) override
    {
        return runTask(_api.platformList(accessToken, path));
    }

private:
    HttpShopApi _api;
};

inline std::unique_ptr<ShopCalls> makeShopCalls(const std::string& baseUrl, std::chrono::milliseconds headTimeout)
{
    return std::make_unique<ShopApiCalls>(baseUrl, headTimeout);
}

#else

// Reads answers as the app's client does: errors by their body's message, envelopes by "data".
class HttplibShopCalls : public ShopCalls {
public:
    HttplibShopCalls(const std::string& baseUrl, std::chrono::milliseconds headTimeout)
    {
        const auto pathStart = baseUrl.find('/', baseUrl.find("//") + 2);
        _prefix = baseUrl.substr(pathStart);
        _client = std::make_unique<httplib::Client>(baseUrl.substr(0, pathStart));
        _client->set_url_encode(false);
        _client->set_read_timeout(headTimeout);
        _client->set_connection_timeout(headTimeout);
    }
    ShopLogin login(const std::string& identifier, const std::string& password) override
    {
        return ShopLogin::parse(readDataObject(
            _send("POST", "/auth/login", {}, Json{{"identifier", identifier}, {"password", password}})));
    }
    void logout(const std::string& accessToken) override
    {
        _send("POST", "/auth/logout", {{"Authorization", "Bearer " + accessToken}});
    }
    std::vector<Json> getList(const ShopSession& session, const std::string& path) override
    {
        return readDataList(_send("GET", path, _sessionHeaders(session)));
    }
    Json getObject(const ShopSession& session, const std::string& path) override
    {
        return readDataObject(_send("GET", path, _sessionHeaders(session)));
    }
    Json post(const ShopSession& session, const std::string& path, const Json& body,
              std::optional<std::string> idempotencyKey) override
    {
        httplib::Headers headers = _sessionHeaders(session);
        if (idempotencyKey)
            headers.emplace("Idempotency-Key", *idempotencyKey);
        const Json value = _send("POST", path, headers, body);
        if (value.is_object() && value.contains("data") && value["data"].is_object())
            return value["data"];
        return Json::object();
    }
    Json platformObject(const std::string& accessToken, const std::string& path) override
    {
        return readDataObject(_send("GET", path, {{"Authorization", "Bearer " + accessToken}}));
    }
    std::vector<Json> platformList(const std::string& accessToken, const std::string& path) override
    {
        return readDataList(_send("GET", path, {{"Authorization", "Bearer " + accessToken}}));
    }

private:
    static httplib::Headers _sessionHeaders(const ShopSession& session)
    {
        return {{"Authorization", "Bearer " + session.accessToken}, {"X-Company-Id", session.companyId}};
    }

    Json _send(const std::string& method, const std::string& path, httplib::Headers headers,
               const std::optional<Json>& body = std::nullopt)
    {
        headers.emplace("Accept", "application/json");
        const std::string target = _prefix + path;
        const httplib::Result result = method == "GET" ? _client->Get(target.c_str(), headers)
                                       : body ? _client->Post(target.c_str(), headers, body->dump(), "application/json")
                                              : _client->Post(target.c_str(), headers, "", "");
        if (!result)
            throw ApiException::unreachable();
        if (result->status >= 400)
            throw ApiException(result->status, readApiMessage(result->body));
        if (result->status == 204 || result->body.empty())
            return Json::object();
        Json value = Json::parse(result->body, nullptr, false);
        if (value.is_discarded())
            throw ApiException::unexpected();
        return value;
    }

    std::unique_ptr<httplib::Client> _client;
    std::string _prefix;
};

inline std::unique_ptr<ShopCalls> makeShopCalls(const std::string& baseUrl, std::chrono::milliseconds headTimeout)
{
    return std::make_unique<HttplibShopCalls>(baseUrl, headTimeout);
}

#endif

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

    std::vector<Json> list(const ShopSession& session, const std::string& path) { return calls->getList(session, path); }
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
