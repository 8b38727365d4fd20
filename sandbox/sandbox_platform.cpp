// The platform console's pages: each is a member of the seed's "platform" object, answered as it is.

#include "sandbox_handlers.h"

#include <utility>

namespace kelbrook::sandbox {

namespace {

// The seed's platform member `key`; `missing` when the seed has none.
Json platformPage(const Json& seed, const std::string& key, Json missing)
{
    const auto platform = seed.find("platform");
    if (platform == seed.end() || !platform->is_object() || !platform->contains(key))
        return missing;
    return (*platform)[key];
}

} // namespace

SandboxHandler platformObject(std::string key)
{
    return [key = std::move(key)](SandboxCall& call) {
        return SandboxReply::data(platformPage(call.data.seed, key, Json::object()));
    };
}

SandboxHandler platformList(std::string key)
{
    return [key = std::move(key)](SandboxCall& call) {
        return SandboxReply::data(platformPage(call.data.seed, key, Json::array()));
    };
}

} // namespace kelbrook::sandbox
