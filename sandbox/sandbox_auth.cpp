// Signing in and out: bearer tokens for the seeded accounts.

#include "sandbox_handlers.h"
#include "sandbox_helpers.h"

#include <random>

namespace kelbrook {

// Builds 64 lowercase hex characters from eight 32-bit draws, each written most significant nibble
// first, e.g. the word 0x0000001F gives "0000001f". Being thread_local, each thread uses its own
// random_device.
std::string sandboxRandomToken()
{
    static thread_local std::random_device source;
    std::string token;
    token.reserve(64);
    const char* digits = "0123456789abcdef";
    for (int i = 0; i < 8; ++i) {
        const std::uint32_t word = source();
        for (int shift = 28; shift >= 0; shift -= 4)
            token.push_back(digits[(word >> shift) & 0xF]);
    }
    return token;
}

namespace sandbox {

namespace {

// Whether the text typed at sign-in names the account: its email in any case, or its mobile number
// with or without "+91".
bool namesAccount(const std::string& identifier, const SandboxAccount& account)
{
    // Only the typed text is lowered, so this matches only when account.identifier is stored in
    // lower case.
    if (lowered(identifier) == account.identifier)
        return true;
    // E.g. a typed "9876543210" matches a stored "+919876543210"; an account with no mobile can be
    // named only by its email.
    return !account.mobile.empty() && (identifier == account.mobile || "+91" + identifier == account.mobile);
}

// The sign-in answer: fresh tokens, the user, the shops the account is on and its platform permissions.
Json signedInData(SandboxData& data, const SandboxAccount& account, const std::string& token)
{
    Json signedIn = Json::object();
    signedIn["access_token"] = token;
    // Only the access token is recorded in data.tokens by signIn; the refresh token is handed out
    // but not kept.
    signedIn["refresh_token"] = sandboxRandomToken();
    signedIn["token_type"] = "Bearer";
    signedIn["expires_in"] = 86400;
    signedIn["user"] = {{"id", account.id}, {"name", account.name}, {"email", account.identifier}};
    signedIn["companies"] = Json::array();
    // Shop ids on the account that no longer name a shop are left out of the list.
    for (const std::string& shopId : account.shops)
        if (const Json* shop = data.findShop(shopId))
            signedIn["companies"].push_back(related(*shop, {"id", "name", "slug"}));
    signedIn["platform_permissions"] = account.permissions;
    return signedIn;
}

} // namespace

SandboxReply signIn(SandboxCall& call)
{
    const std::optional<Json> body = parseObject(call.request.body);
    if (!body)
        return SandboxReply::error(422, "Send the identifier and the password as a JSON object.");
    // The identifier is trimmed but the password is not, so spaces in the password count.
    const std::string identifier = trimmed(textOf(*body, "identifier"));
    const std::string password = textOf(*body, "password");
    if (identifier.empty())
        return SandboxReply::fieldError(422, "identifier", "Enter an email or a mobile number.");
    if (password.empty())
        return SandboxReply::fieldError(422, "password", "Enter the password.");

    std::vector<SandboxAccount>& accounts = call.data.accounts;
    // The first account that matches wins if more than one could.
    const auto account = std::find_if(accounts.begin(), accounts.end(),
                                      [&](const SandboxAccount& each) { return namesAccount(identifier, each); });
    // The same 401 message covers an unknown identifier and a wrong password.
    if (account == accounts.end() || !constantTimeEquals(password, account->password))
        return SandboxReply::error(401, "The email, mobile number or password is not right.");
    const std::string token = sandboxRandomToken();
    // The token maps to the account's index in accounts, so that vector's order must stay fixed
    // while tokens are live.
    call.data.tokens[token] = static_cast<int>(account - accounts.begin());
    return SandboxReply::data(signedInData(call.data, *account, token));
}

SandboxReply signOut(SandboxCall& call)
{
    // Erasing a token that is not there changes nothing; the answer is 204 with no body either
    // way.
    call.data.tokens.erase(call.token);
    SandboxReply reply;
    reply.status = 204;
    return reply;
}

} // namespace sandbox

} // namespace kelbrook
