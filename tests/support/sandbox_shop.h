#pragma once

// The sandbox shop service with the demo seed for tests, running in-process on an ephemeral loopback
// port, and the seeded accounts. Passwords and names are read from the seed file, as a person would.
//
// Header-only: tests that include it link the sandbox library, the shared test support does not.

#include "sandbox_service.h"
#include "sandbox_state.h"

#include <stdexcept>
#include <string>

namespace kelbrook::test {

// The seeded account identifiers, one per kind.
inline constexpr const char* oneShopAccount = "counter@sharma-tools.in";
inline constexpr const char* twoShopAccount = "owner@sharma-tools.in";
inline constexpr const char* fullOperatorAccount = "ops@kelbrook.example";
inline constexpr const char* auditOperatorAccount = "auditor@kelbrook.example";
inline constexpr const char* noShopAccount = "newhire@gupta-hire.in";

// The sandbox service with the demo seed, started on construction and stopped on destruction.
class SandboxShop {
public:
    SandboxShop() : SandboxShop(seed()) {}
    // The service with a seed of the test's own (a copy of seed() with changes, say).
    explicit SandboxShop(Json seed) : _service(std::move(seed)) { _service.start("127.0.0.1", 0); }
    ~SandboxShop() { _service.stop(); }
    SandboxShop(const SandboxShop&) = delete;
    SandboxShop& operator=(const SandboxShop&) = delete;

    SandboxService& service() { return _service; }
    std::string baseUrl() const { return _service.baseUrl(); }

    static const Json& seed()
    {
        static const Json loaded = SandboxState::loadSeedFile(KELBROOK_SANDBOX_SEED);
        return loaded;
    }
    // The seeded account of an identifier.
    static const Json& account(const std::string& identifier)
    {
        for (const Json& account : seed()["accounts"])
            if (account["identifier"] == identifier)
                return account;
        throw std::logic_error("no seeded account " + identifier);
    }
    // The seeded password of an account.
    static std::string password(const std::string& identifier)
    {
        return account(identifier)["password"].get<std::string>();
    }
    // The seeded name of a shop by its id.
    static std::string shopName(int id)
    {
        for (const Json& shop : seed()["shops"])
            if (shop["id"] == id)
                return shop["name"].get<std::string>();
        throw std::logic_error("no seeded shop " + std::to_string(id));
    }

private:
    SandboxService _service;
};

} // namespace kelbrook::test
