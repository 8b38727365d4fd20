/*
 * Turns a sign-in answer's JSON into a ShopLogin and derives from it the session of a chosen shop
 * or of a platform operator. parse refuses the answer only for a non-object or a missing or empty
 * token; a malformed user, company entry or permission list is dropped rather than failing the
 * sign-in.
 */
#include "core/api/shop_session.h"

#include "core/api/api_exception.h"

namespace kelbrook {

namespace {

// The member of an object, or null when it is missing.
const Json* member(const Json& object, const char* key)
{
    // Every caller has checked that the value is an object first, so the lookup is never asked of
    // an array or a scalar.
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// A token: a text of at least one character, or nothing.
const std::string* tokenText(const Json& object, const char* key)
{
    const Json* value = member(object, key);
    // A missing key, a non-text value (a number, null) and an empty text all count as no token, so
    // "access_token": "" is refused just like a missing one.
    if (!value || !value->is_string() || value->get_ref<const Json::string_t&>().empty())
        return nullptr;
    return &value->get_ref<const Json::string_t&>();
}

} // namespace

ShopLogin ShopLogin::parse(const Json& object)
{
    if (!object.is_object())
        throw ApiException::unexpected();
    const std::string* accessToken = tokenText(object, "access_token");
    const std::string* refreshToken = tokenText(object, "refresh_token");
    if (!accessToken || !refreshToken)
        throw ApiException::unexpected();

    ShopLogin login;
    login.accessToken = *accessToken;
    login.refreshToken = *refreshToken;

    // A missing user, a user that is not an object, or a null name leaves userName empty.
    if (const Json* user = member(object, "user"); user && user->is_object()) {
        if (const Json* name = member(*user, "name"); name && !name->is_null())
            login.userName = jsonValueText(*name);
    }

    if (const Json* companies = member(object, "companies"); companies && companies->is_array()) {
        // A bad entry is skipped, not refused: {"id": 7, "name": "North"} is kept, while {"id": 7}
        // and {"id": 7, "name": null} are dropped.
        for (const Json& entry : *companies) {
            if (!entry.is_object())
                continue;
            const Json* id = member(entry, "id");
            const Json* name = member(entry, "name");
            if (!id || id->is_null() || !name || name->is_null())
                continue;
            login.companies.push_back({jsonValueText(*id), jsonValueText(*name)});
        }
    }

    // A missing key or a non-array value leaves the list empty, so isPlatform() is false.
    if (const Json* permissions = member(object, "platform_permissions"))
        login.platformPermissions = _permissions(*permissions);
    return login;
}

std::vector<std::string> ShopLogin::_permissions(const Json& value)
{
    std::vector<std::string> kept;
    if (!value.is_array())
        return kept;
    for (const Json& element : value) {
        // The prefix test is case-sensitive ("Platform.x" is dropped), and elements that are not
        // text are skipped.
        if (element.is_string() && element.get_ref<const Json::string_t&>().starts_with("platform."))
            kept.push_back(element.get<std::string>());
    }
    return kept;
}

ShopSession ShopSession::fromLogin(const ShopLogin& login, const ShopCompany& company)
{
    // Nothing checks that company is one of login.companies.
    return {login.accessToken, login.userName, company.id, company.name};
}

PlatformSession PlatformSession::fromLogin(const ShopLogin& login)
{
    return {login.accessToken, login.userName, login.platformPermissions};
}

} // namespace kelbrook
