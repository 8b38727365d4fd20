#pragma once

#include "core/api/json_codec.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kelbrook {

// One request to the shop service as the sandbox sees it, with the path below the service prefix
// ("/rentals", "/equipment", ...), its query already decoded.
struct SandboxRequest {
    std::string method;                            // "GET" or "POST"
    std::string path;                              // without the prefix and without the query
    std::map<std::string, std::string> query;      // decoded query parameters
    std::string authorization;                     // the "Authorization" header, empty when absent
    std::optional<std::string> companyId;          // "X-Company-Id"
    std::optional<std::string> idempotencyKey;     // "Idempotency-Key"
    std::string body;                              // the raw body text
};

// The service's answer: a status and a JSON body (null for no body at all).
struct SandboxReply {
    int status = 200;
    Json body;
    bool replayed = false; // a draft answered again from its Idempotency-Key, not applied again

    static SandboxReply data(Json value, int status = 200);
    static SandboxReply error(int status, std::string message);
    static SandboxReply fieldError(int status, const std::string& field, std::string message);
};

// The data and rules of the demo shop service: accounts and their tokens, the shops' records,
// rental transitions, customers, drafts and the assistant's tools. Not thread-safe: the HTTP layer
// serialises every call.
class SandboxState {
public:
    // Throws std::runtime_error when the seed lacks the accounts or shops it must hold.
    explicit SandboxState(Json seed);

    // Reads a seed file; std::runtime_error when it cannot be read or is not JSON.
    static Json loadSeedFile(const std::string& path);

    SandboxReply handle(const SandboxRequest& request);

    // Puts every record back as the seed has it and forgets the drafts applied; tokens stay valid.
    void reset();

    // How many tokens are currently valid (for tests of sign-out).
    std::size_t tokenCount() const { return _tokens.size(); }

private:
    struct Account {
        std::string identifier;
        std::string mobile;
        std::string password;
        std::string name;
        std::vector<std::string> shops; // shop ids as text
        std::vector<std::string> permissions;
        int id = 0;
    };

    SandboxReply _login(const SandboxRequest& request);
    SandboxReply _platform(const Account& account, const std::string& path);
    SandboxReply _shopGet(Json& shop, const SandboxRequest& request);
    SandboxReply _shopPost(Json& shop, const Account& account, const SandboxRequest& request);
    SandboxReply _transition(Json& shop, const Account& account, const std::string& rentalId, const Json& body);
    SandboxReply _createCustomer(Json& shop, const Account& account, const Json& body);
    SandboxReply _tools(Json& shop, const Json& body);
    SandboxReply _draft(Json& shop, const Account& account, const SandboxRequest& request, const Json& body);
    SandboxReply _rentalDraft(Json& shop, const Account& account, const Json& body);
    SandboxReply _returnDraft(Json& shop, const Account& account, const Json& body);
    SandboxReply _paymentDraft(Json& shop, const Account& account, const Json& body);
    Json _dailyReport(const Json& shop) const;
    void _audit(Json& shop, const Account& account, const std::string& action, const std::string& entityType,
                const Json& entityId);
    Json* _findShop(const std::string& id);

    Json _seed;
    Json _shops;    // array of shop objects, the live data
    std::vector<Account> _accounts;
    std::unordered_map<std::string, int> _tokens; // token -> account index
    std::map<std::pair<std::string, std::string>, SandboxReply> _drafts; // (shop, key) -> first answer
    std::int64_t _nextId = 100000;
};

// The random text used for tokens: 64 hexadecimal digits from the system's random source.
std::string sandboxRandomToken();

} // namespace kelbrook
