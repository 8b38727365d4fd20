#pragma once

#include "core/json/json_value.h"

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
    std::string method;                        // "GET" or "POST"
    std::string path;                          // without the prefix and without the query
    std::map<std::string, std::string> query;  // decoded query parameters
    std::string authorization;                 // the "Authorization" header, empty when absent
    std::optional<std::string> companyId;      // "X-Company-Id"
    std::optional<std::string> idempotencyKey; // "Idempotency-Key"
    std::string body;                          // the raw body text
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

// An account of the seed as the sandbox keeps it.
struct SandboxAccount {
    std::string identifier; // the email, in lower case
    std::string mobile;
    std::string password;
    std::string name;
    std::vector<std::string> shops;       // shop ids as text
    std::vector<std::string> permissions; // platform permissions
    int id = 0;
};

// The records every handler works on: the seed, the shops' live data, the accounts and their tokens,
// and the drafts already answered.
struct SandboxData {
    Json seed;
    Json shops; // array of shop objects, the live data
    std::vector<SandboxAccount> accounts;
    std::unordered_map<std::string, int> tokens;                        // token -> account index
    std::map<std::pair<std::string, std::string>, SandboxReply> drafts; // (shop, key) -> first answer
    std::int64_t lastId = 100000; // ids of new records count up from here, across resets

    Json* findShop(const std::string& id);
    // A fresh id for a new record.
    std::int64_t newId() { return ++lastId; }
    // Puts an entry at the top of the shop's audit log.
    void audit(Json& shop, const SandboxAccount& account, const std::string& action, const std::string& entityType,
               const Json& entityId);
};

// The demo shop service without HTTP: accounts and their tokens, the shops' records, rental
// transitions, customers, drafts and the assistant's tools. Not thread-safe: the HTTP layer
// serialises every call.
class SandboxState {
public:
    // Throws std::runtime_error when the seed lacks the accounts or shops it must hold.
    explicit SandboxState(Json seed);

    // Reads a seed file; std::runtime_error when it cannot be read or is not JSON.
    static Json loadSeedFile(const std::string& path);

    // Answers one request through the route table (sandbox_routes.cpp).
    SandboxReply handle(const SandboxRequest& request);

    // Puts every record back as the seed has it and forgets the drafts applied; tokens stay valid.
    void reset();

    // How many tokens are currently valid (for tests of sign-out).
    std::size_t tokenCount() const { return _data.tokens.size(); }

private:
    SandboxData _data;
};

// The random text used for tokens: 64 hexadecimal digits from the system's random source.
std::string sandboxRandomToken();

} // namespace kelbrook
