/*
 * Maps each platform-console destination to its name, label, path and required permission through
 * a constant table indexed by the enumeration value, and borrows most icons from ShopDestination.
 * visible() filters values() against an operator's permission strings, and
 * platformDestinationProvider holds the selected destination.
 */
#include "core/navigation/platform_destination.h"

#include "core/navigation/shop_destination.h"

#include <algorithm>

namespace kelbrook {

namespace {

struct PlatformDestinationData {
    std::string_view name;
    std::string_view label;
    std::string_view path;
    std::string_view permission; // empty: none
};

// Rows must stay in the enumeration's order: every accessor reads data[index()], so a reordered
// row would give another page's text.
constexpr std::array<PlatformDestinationData, PlatformDestination::count> data{{
    {"dashboard", "Dashboard", "/platform/dashboard", ""},
    {"shops", "Shops", "/platform/shops", "platform.shops.manage"},
    {"customers", "Customers", "/platform/customers", "platform.kyc.manage"},
    {"kyc", "KYC", "/platform/kyc", "platform.kyc.manage"},
    {"risk", "Risk", "/platform/risk", "platform.risk.manage"},
    {"reports", "Reports", "/platform/reports", "platform.shops.manage"},
    {"users", "Users", "/platform/users", "platform.users.manage"},
    {"settings", "Settings", "/platform/settings", "platform.settings.manage"},
    {"audit", "Audit", "/platform/audit-logs", "platform.audit.view"},
}};

} // namespace

std::string_view PlatformDestination::name() const { return data[index()].name; }
std::string_view PlatformDestination::label() const { return data[index()].label; }

std::string_view PlatformDestination::icon() const
{
    // Each borrowing case builds a temporary ShopDestination only to read that destination's icon
    // from its table.
    switch (_value) {
    case dashboard:
        return ShopDestination(ShopDestination::dashboard).icon();
    case shops:
        return ShopDestination(ShopDestination::branches).icon();
    case customers:
        return ShopDestination(ShopDestination::customers).icon();
    case kyc:
        return "verified_user";
    case risk:
        return "gpp_maybe";
    case reports:
        return ShopDestination(ShopDestination::reports).icon();
    case users:
        return ShopDestination(ShopDestination::staff).icon();
    case settings:
        return ShopDestination(ShopDestination::settings).icon();
    case audit:
        return ShopDestination(ShopDestination::audit).icon();
    }
    // Reached only by a value outside the enumeration, which gets an empty view.
    return {};
}

// Every row has a non-empty path, so the result always holds a value.
std::optional<std::string_view> PlatformDestination::path() const { return data[index()].path; }

std::optional<std::string_view> PlatformDestination::permission() const
{
    // An empty permission, dashboard's alone, means the page needs none and is shown to every
    // operator.
    const auto p = data[index()].permission;
    if (p.empty())
        return std::nullopt;
    return p;
}

const std::array<PlatformDestination, PlatformDestination::count>& PlatformDestination::values()
{
    static const std::array<PlatformDestination, count> all{
        dashboard, shops, customers, kyc, risk, reports, users, settings, audit,
    };
    return all;
}

std::vector<PlatformDestination> PlatformDestination::visible(const std::vector<std::string>& permissions)
{
    std::vector<PlatformDestination> kept;
    // For example, permissions {"platform.kyc.manage"} keep dashboard (no permission), customers
    // and kyc; reports needs the shops permission and is dropped.
    for (auto destination : values()) {
        const auto needed = destination.permission();
        if (!needed || std::find(permissions.begin(), permissions.end(), *needed) != permissions.end())
            kept.push_back(destination);
    }
    return kept;
}

const NotifierProvider<PlatformDestinationController> platformDestinationProvider;

} // namespace kelbrook
