#pragma once

#include "core/json/json_value.h"

#include <string>
#include <vector>

namespace kelbrook {

struct ShopCompany {
    std::string id;
    std::string name;
    bool operator==(const ShopCompany&) const = default;
};

// What a sign-in returned, before a shop is chosen.
struct ShopLogin {
    std::string accessToken;
    std::string refreshToken; // held as received; nothing uses it
    std::string userName;
    std::vector<ShopCompany> companies;
    std::vector<std::string> platformPermissions;

    bool isPlatform() const { return !platformPermissions.empty(); }

    // ApiException 500 "The shop returned an unexpected response." without both tokens.
    static ShopLogin parse(const Json& object);
    // Keeps, in order, the texts that begin with "platform.".
    static std::vector<std::string> _permissions(const Json& value);

    bool operator==(const ShopLogin&) const = default;
};

// The signed-in shop user in the chosen shop; held only in memory.
struct ShopSession {
    std::string accessToken;
    std::string userName;
    std::string companyId;
    std::string companyName;

    static ShopSession fromLogin(const ShopLogin& login, const ShopCompany& company);
    bool operator==(const ShopSession&) const = default;
};

// The signed-in platform operator; has no shop.
struct PlatformSession {
    std::string accessToken;
    std::string userName;
    std::vector<std::string> permissions;

    static PlatformSession fromLogin(const ShopLogin& login);
    bool operator==(const PlatformSession&) const = default;
};

} // namespace kelbrook
