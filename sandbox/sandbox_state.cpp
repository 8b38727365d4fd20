/*
 * Builds the sandbox's in-memory records from a seed object and gives back the shop service's
 * answers. The constructor checks the seed's shape, turns each seed account into a SandboxAccount
 * with a 1-based id in seed order, and checks that every shop has an id before calling reset().
 * reset() refills the live shops from the untouched seed and clears the drafts, but leaves tokens
 * and lastId as they are. handle() sends each request to sandbox::dispatch over the shared
 * SandboxData, and the reply factories give every answer its JSON body.
 */
#include "sandbox_state.h"

#include "sandbox_helpers.h"
#include "sandbox_routes.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kelbrook {

namespace {

// The identifier is lowered before it is stored. Shop ids are kept as text through idText, and
// permissions that are not strings are skipped without an error.
SandboxAccount accountFromSeed(const Json& item, int id)
{
    SandboxAccount account;
    account.identifier = sandbox::lowered(sandbox::textOf(item, "identifier"));
    account.mobile = sandbox::textOf(item, "mobile");
    account.password = sandbox::textOf(item, "password");
    account.name = sandbox::textOf(item, "name");
    account.id = id;
    // The check runs after lowering, so an identifier that lowers to empty text is refused as
    // well.
    if (account.identifier.empty() || account.password.empty())
        throw std::runtime_error("Every seed account needs an \"identifier\" and a \"password\".");
    if (item.contains("shops") && item["shops"].is_array())
        for (const Json& shop : item["shops"])
            account.shops.push_back(sandbox::idText(shop));
    if (item.contains("platform_permissions") && item["platform_permissions"].is_array())
        for (const Json& permission : item["platform_permissions"])
            if (permission.is_string())
                account.permissions.push_back(permission.get<std::string>());
    return account;
}

} // namespace

// Puts the value under the single member "data", for example {"data": {...}} with the given
// status.
SandboxReply SandboxReply::data(Json value, int status)
{
    SandboxReply reply;
    reply.status = status;
    reply.body = Json::object();
    reply.body["data"] = std::move(value);
    return reply;
}

SandboxReply SandboxReply::error(int status, std::string message)
{
    SandboxReply reply;
    reply.status = status;
    reply.body = Json::object();
    reply.body["message"] = std::move(message);
    return reply;
}

// The message appears twice: at the top level and as the only entry of errors[field], as in
// {"message": m, "errors": {"tool": [m]}}.
SandboxReply SandboxReply::fieldError(int status, const std::string& field, std::string message)
{
    SandboxReply reply;
    reply.status = status;
    reply.body = Json::object();
    reply.body["message"] = message;
    reply.body["errors"] = Json::object();
    reply.body["errors"][field] = Json::array({std::move(message)});
    return reply;
}

Json* SandboxData::findShop(const std::string& id) { return sandbox::findById(shops, id); }

void SandboxData::audit(Json& shop, const SandboxAccount& account, const std::string& action,
                        const std::string& entityType, const Json& entityId)
{
    Json entry = Json::object();
    // newId pre-increments lastId, so the first entry after start-up gets 100001. Ids keep
    // counting up across resets.
    entry["id"] = newId();
    entry["action"] = action;
    entry["entity_type"] = entityType;
    entry["entity_id"] = sandbox::idText(entityId);
    entry["actor"] = account.name;
    entry["at"] = sandbox::nowText();
    // A missing audit log, or one that is not an array, is replaced by an empty array so the
    // insert below cannot fail.
    if (!shop.contains("audit_logs") || !shop["audit_logs"].is_array())
        shop["audit_logs"] = Json::array();
    // Inserting at the front keeps the log newest first.
    shop["audit_logs"].insert(shop["audit_logs"].begin(), std::move(entry));
}

Json SandboxState::loadSeedFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("The seed file " + path + " cannot be read.");
    std::stringstream text;
    text << file.rdbuf();
    // The parse runs without a callback and with exceptions off, so text that is not JSON gives a
    // discarded value instead of throwing.
    Json seed = Json::parse(text.str(), nullptr, false);
    if (seed.is_discarded())
        throw std::runtime_error("The seed file " + path + " is not JSON.");
    return seed;
}

SandboxState::SandboxState(Json seed)
{
    _data.seed = std::move(seed);
    Json& source = _data.seed;
    if (!source.is_object() || !source.contains("accounts") || !source["accounts"].is_array()
        || !source.contains("shops") || !source["shops"].is_array())
        throw std::runtime_error("The seed must hold the arrays \"accounts\" and \"shops\".");
    // The pre-increment makes the first account's id 1.
    int id = 0;
    for (const Json& item : source["accounts"])
        _data.accounts.push_back(accountFromSeed(item, ++id));
    // This checks every shop before reset() copies them, so a bad seed throws before any live data
    // exists.
    for (const Json& shop : source["shops"])
        if (!shop.is_object() || !shop.contains("id"))
            throw std::runtime_error("Every seed shop needs an \"id\".");
    reset();
}

void SandboxState::reset()
{
    // Only the seed keeps the original shops, so each reset restores every record edited since.
    _data.shops = _data.seed["shops"];
    _data.drafts.clear();
}

SandboxReply SandboxState::handle(const SandboxRequest& request) { return sandbox::dispatch(_data, request); }

} // namespace kelbrook
