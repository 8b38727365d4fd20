#include "sandbox_routes.h"

#include "sandbox_handlers.h"
#include "sandbox_helpers.h"

#include <algorithm>
#include <optional>
#include <regex>
#include <string_view>
#include <utility>
#include <vector>

namespace kelbrook::sandbox {

namespace {

// Who may use a route. The guard checks a valid bearer token first (401), then the platform
// permissions or the shop (403), and only then does the handler run.
enum class Access {
    anyone,   // no token needed
    signedIn, // any valid bearer token
    platform, // a platform operator's token, with the route's permission when it names one
    shop,     // a token, and X-Company-Id naming a shop the account is on
};

// The method of a route that answers any method; the routes above it take the methods they name.
constexpr const char* anyMethod = "*";

constexpr std::string_view bearerPrefix = "Bearer ";

struct Route {
    std::string method; // "GET", "POST" or anyMethod
    std::regex path;    // matched against the whole path; its groups go to the handler
    Access access;
    std::string permission; // on platform routes: the permission the page needs, empty when any will do
    SandboxHandler handler;
};

Route route(const char* method, const char* pathPattern, Access access, SandboxHandler handler)
{
    return Route{method, std::regex(pathPattern), access, std::string(), std::move(handler)};
}

Route platformRoute(const char* pathPattern, const char* permission, SandboxHandler handler)
{
    return Route{"GET", std::regex(pathPattern), Access::platform, permission, std::move(handler)};
}

SandboxHandler refusal(int status, const char* message)
{
    return [status, message](SandboxCall&) { return SandboxReply::error(status, message); };
}

// The path patterns are ECMAScript regular expressions that must match the whole path. [\s\S] is any
// character: unlike ".", it also matches the line breaks that a decoded path may hold. The first route
// whose method and pattern match answers, so the catch-all routes of a group come after the others.
const std::vector<Route>& routeTable()
{
    static const std::vector<Route> routes = {
        // Signing in and out.
        route("POST", "/auth/login", Access::anyone, signIn),
        route(anyMethod, "/auth/login", Access::anyone, refusal(405, "Sign in with POST.")),
        route("POST", "/auth/logout", Access::signedIn, signOut),
        route(anyMethod, "/auth/logout", Access::signedIn, refusal(405, "Sign out with POST.")),

        // The platform console: any operator opens the dashboard, the other pages need a permission.
        platformRoute("/platform/dashboard", "", platformObject("dashboard")),
        platformRoute("/platform/reports", "platform.shops.manage", platformObject("reports")),
        platformRoute("/platform/shops", "platform.shops.manage", platformList("shops")),
        platformRoute("/platform/customers", "platform.kyc.manage", platformList("customers")),
        platformRoute("/platform/kyc", "platform.kyc.manage", platformList("kyc")),
        platformRoute("/platform/risk", "platform.risk.manage", platformList("risk")),
        platformRoute("/platform/users", "platform.users.manage", platformList("users")),
        platformRoute("/platform/settings", "platform.settings.manage", platformList("settings")),
        platformRoute("/platform/audit-logs", "platform.audit.view", platformList("audit_logs")),
        platformRoute(R"(/platform/[\s\S]*)", "", refusal(404, "There is no such platform page.")),
        route(anyMethod, R"(/platform/[\s\S]*)", Access::signedIn,
              refusal(405, "The platform pages are read with GET.")),

        // A shop's records.
        route("GET", "/rentals", Access::shop, shopList("rentals")),
        route("GET", "/reservations", Access::shop, shopList("reservations")),
        route("GET", "/customers", Access::shop, shopList("customers")),
        route("GET", "/equipment", Access::shop, searchEquipment),
        route("GET", "/payments", Access::shop, shopList("payments")),
        route("GET", "/staff", Access::shop, shopList("staff")),
        route("GET", "/branches", Access::shop, shopList("branches")),
        route("GET", "/audit-logs", Access::shop, shopList("audit_logs")),
        route("GET", "/maintenance-orders", Access::shop, shopList("maintenance_orders")),
        route("GET", "/maintenance-schedules", Access::shop, shopList("maintenance_schedules")),
        route("GET", "/ledger", Access::shop, shopObject("ledger")),
        route("GET", "/ledger/entries", Access::shop, shopList("ledger_entries")),
        route("GET", "/shop", Access::shop, shopObject("shop")),
        route("GET", "/reports", Access::shop, shopList("reports")),
        route("GET", "/reports/daily", Access::shop, dailyReport),
        route("GET", R"(/reports/([\s\S]*))", Access::shop, reportDetails),

        // Work at the counter.
        route("POST", R"(/rentals/([\s\S]+)/transition)", Access::shop, moveRental),
        route("POST", "/customers", Access::shop, createCustomer),
        route("POST", "/sync/drafts", Access::shop, applyDraft),
        route("POST", "/ai/tools", Access::shop, runTool),

        // Any other path is taken for a shop page that does not exist, and guarded like one.
        route("GET", R"([\s\S]*)", Access::shop, refusal(404, "There is no such page.")),
        route("POST", R"([\s\S]*)", Access::shop, refusal(404, "There is no such page.")),
        route(anyMethod, R"([\s\S]*)", Access::shop, refusal(405, "This service answers GET and POST only.")),
    };
    return routes;
}

bool takesMethod(const Route& route, const std::string& method)
{
    return route.method == anyMethod || route.method == method;
}

// Finds the account of the request's bearer token for the call; false when there is none.
bool authenticate(SandboxCall& call)
{
    const std::string& header = call.request.authorization;
    if (header.compare(0, bearerPrefix.size(), bearerPrefix) != 0)
        return false;
    const auto token = call.data.tokens.find(header.substr(bearerPrefix.size()));
    if (token == call.data.tokens.end())
        return false;
    call.token = token->first;
    call.account = &call.data.accounts[static_cast<std::size_t>(token->second)];
    return true;
}

std::optional<SandboxReply> checkPlatform(const Route& route, const SandboxAccount& account)
{
    const std::vector<std::string>& held = account.permissions;
    if (held.empty())
        return SandboxReply::error(403, "This account is not a platform operator.");
    if (!route.permission.empty() && std::find(held.begin(), held.end(), route.permission) == held.end())
        return SandboxReply::error(403, "This account may not open this platform page.");
    return std::nullopt;
}

// Finds the shop named by X-Company-Id for the call; the refusal when there is none or the account is
// not on it.
std::optional<SandboxReply> checkShop(SandboxCall& call)
{
    const std::optional<std::string>& header = call.request.companyId;
    if (!header || trimmed(*header).empty())
        return SandboxReply::error(403, "Choose a shop first.");
    const std::string companyId = trimmed(*header);
    Json* shop = call.data.findShop(companyId);
    const std::vector<std::string>& shops = call.account->shops;
    if (shop == nullptr || std::find(shops.begin(), shops.end(), companyId) == shops.end())
        return SandboxReply::error(403, "This account is not on this shop.");
    call.shop = shop;
    return std::nullopt;
}

// The refusal of the route's guard; nullopt when the call may go on to the handler.
std::optional<SandboxReply> checkAccess(const Route& route, SandboxCall& call)
{
    if (route.access == Access::anyone)
        return std::nullopt;
    if (!authenticate(call))
        return SandboxReply::error(401, "Sign in first.");
    if (route.access == Access::platform)
        return checkPlatform(route, *call.account);
    if (route.access == Access::shop)
        return checkShop(call);
    return std::nullopt;
}

} // namespace

SandboxReply dispatch(SandboxData& data, const SandboxRequest& request)
{
    for (const Route& route : routeTable()) {
        std::smatch match;
        if (!takesMethod(route, request.method) || !std::regex_match(request.path, match, route.path))
            continue;
        SandboxCall call(data, request);
        if (std::optional<SandboxReply> refused = checkAccess(route, call))
            return std::move(*refused);
        for (std::size_t group = 1; group < match.size(); ++group)
            call.pathParts.push_back(match[group].str());
        return route.handler(call);
    }
    // Not reached: the table's last route takes every method and path.
    return SandboxReply::error(404, "There is no such page.");
}

} // namespace kelbrook::sandbox
