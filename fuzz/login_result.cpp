// The sign-in answer: the "data" object of the service's answer turned into a login and the
// sessions made from it.

#include "core/api/api_exception.h"
#include "core/api/service_envelope.h"
#include "core/api/shop_session.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kelbrook;
    // The whole input is read as the service's answer; text that is not JSON ends the run without
    // any check.
    const Json value = parseServiceJson(std::string_view(reinterpret_cast<const char*>(data), size));
    if (value.is_discarded())
        return 0;
    try {
        // readDataObject takes the answer's "data" object and ShopLogin::parse builds the login
        // from it; an ApiException thrown here goes to the catch below.
        const ShopLogin login = ShopLogin::parse(readDataObject(value));
        if (login.accessToken.empty() || login.refreshToken.empty())
            std::abort();
        // Every platform permission the login keeps must start with "platform.".
        for (const std::string& permission : login.platformPermissions) {
            if (!permission.starts_with("platform."))
                std::abort();
        }
        for (const ShopCompany& company : login.companies) {
            // Each company gives a session that must carry that company's id and the login's
            // access token.
            const ShopSession session = ShopSession::fromLogin(login, company);
            if (session.companyId != company.id || session.accessToken != login.accessToken)
                std::abort();
        }
        const PlatformSession platform = PlatformSession::fromLogin(login);
        if (platform.permissions != login.platformPermissions)
            std::abort();
    } catch (const ApiException& e) {
        // A refused answer may only carry status 500; any other status aborts.
        if (e.status() != 500)
            std::abort();
    }
    return 0;
}
