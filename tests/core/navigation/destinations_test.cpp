// The fixed destinations, their orderings, the permission rule and the selection controllers.

#include "core/navigation/platform_destination.h"
#include "core/navigation/shop_destination.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace kelbrook {
namespace {

// Collects name() of each element in list order, so that orderings and visible lists can be
// compared as plain strings; it takes any iterable whose elements have name().
std::vector<std::string> names(const auto& list)
{
    std::vector<std::string> out;
    for (auto d : list)
        out.emplace_back(d.name());
    return out;
}

// Rows follow declaration order, so row i must be the value whose index() is i. Dashboard, more
// and ask have no path. Every destination needs a non-empty icon.
TEST(ShopDestination, NamesLabelsAndPathsInDeclarationOrder)
{
    struct Row {
        const char* name;
        const char* label;
        const char* path; // nullptr: none
    };
    const Row rows[] = {
        {"dashboard", "Dashboard", nullptr},
        {"rentals", "Rentals", "/rentals"},
        {"bookings", "Bookings", "/reservations"},
        {"customers", "Customers", "/customers"},
        {"equipment", "Equipment", "/equipment"},
        {"payments", "Payments", "/payments"},
        {"reports", "Reports", "/reports"},
        {"more", "More", nullptr},
        {"maintenance", "Maintenance", "/maintenance-orders"},
        {"accounting", "Accounting", "/ledger"},
        {"staff", "Staff", "/staff"},
        {"branches", "Branches", "/branches"},
        {"settings", "Settings", "/shop"},
        {"audit", "Audit log", "/audit-logs"},
        {"ask", "Ask", nullptr},
    };
    // values() must hold exactly as many destinations as there are rows; the assertion stops the
    // test before the loop could index past a shorter list.
    const auto& all = ShopDestination::values();
    ASSERT_EQ(all.size(), std::size(rows));
    std::set<std::string_view> icons;
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].index(), static_cast<int>(i));
        EXPECT_EQ(all[i].name(), rows[i].name);
        EXPECT_EQ(all[i].label(), rows[i].label);
        if (rows[i].path)
            EXPECT_EQ(all[i].path(), std::optional<std::string_view>(rows[i].path)) << rows[i].name;
        else
            EXPECT_FALSE(all[i].path()) << rows[i].name;
        EXPECT_FALSE(all[i].icon().empty());
        icons.insert(all[i].icon());
    }
    // A set keeps one copy of each icon, so fifteen entries means no two shop destinations share
    // an icon.
    EXPECT_EQ(icons.size(), 15u) << "fifteen different icons";
}

// The rail holds dashboard through reports and maintenance through settings, then more, and leaves
// out audit and ask. navDestinations keeps only the first seven, then more. moreDestinations holds
// everything from maintenance on, including audit and ask.
TEST(ShopDestination, TheThreeOrderings)
{
    EXPECT_EQ(
        names(railDestinations),
        (std::vector<std::string>{"dashboard", "rentals", "bookings", "customers", "equipment", "payments", "reports",
                                  "maintenance", "accounting", "staff", "branches", "settings", "more"}));
    EXPECT_EQ(names(navDestinations), (std::vector<std::string>{"dashboard", "rentals", "bookings", "customers",
                                                                "equipment", "payments", "reports", "more"}));
    EXPECT_EQ(names(moreDestinations),
              (std::vector<std::string>{"maintenance", "accounting", "staff", "branches", "settings", "audit", "ask"}));
}

// Every platform destination has a path, and only dashboard needs no permission. One permission
// can guard several destinations: platform.kyc.manage guards both customers and kyc, and
// platform.shops.manage guards both shops and reports.
TEST(PlatformDestination, TableAndIconSharing)
{
    struct Row {
        const char* name;
        const char* label;
        const char* path;
        const char* permission;
    };
    const Row rows[] = {
        {"dashboard", "Dashboard", "/platform/dashboard", nullptr},
        {"shops", "Shops", "/platform/shops", "platform.shops.manage"},
        {"customers", "Customers", "/platform/customers", "platform.kyc.manage"},
        {"kyc", "KYC", "/platform/kyc", "platform.kyc.manage"},
        {"risk", "Risk", "/platform/risk", "platform.risk.manage"},
        {"reports", "Reports", "/platform/reports", "platform.shops.manage"},
        {"users", "Users", "/platform/users", "platform.users.manage"},
        {"settings", "Settings", "/platform/settings", "platform.settings.manage"},
        {"audit", "Audit", "/platform/audit-logs", "platform.audit.view"},
    };
    const auto& all = PlatformDestination::values();
    ASSERT_EQ(all.size(), std::size(rows));
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].name(), rows[i].name);
        EXPECT_EQ(all[i].label(), rows[i].label);
        EXPECT_EQ(all[i].path(), std::optional<std::string_view>(rows[i].path));
        if (rows[i].permission)
            EXPECT_EQ(all[i].permission(), std::optional<std::string_view>(rows[i].permission));
        else
            EXPECT_FALSE(all[i].permission());
    }

    // Seven platform destinations reuse the icon of a shop destination; shops takes the icon of
    // branches and users the icon of staff. Kyc and risk each need their own non-empty icon, which
    // no shop destination uses and which differ from each other.
    auto shopIcon = [](ShopDestination d) { return d.icon(); };
    using P = PlatformDestination;
    using S = ShopDestination;
    EXPECT_EQ(P(P::dashboard).icon(), shopIcon(S::dashboard));
    EXPECT_EQ(P(P::customers).icon(), shopIcon(S::customers));
    EXPECT_EQ(P(P::reports).icon(), shopIcon(S::reports));
    EXPECT_EQ(P(P::settings).icon(), shopIcon(S::settings));
    EXPECT_EQ(P(P::audit).icon(), shopIcon(S::audit));
    EXPECT_EQ(P(P::shops).icon(), shopIcon(S::branches));
    EXPECT_EQ(P(P::users).icon(), shopIcon(S::staff));
    std::set<std::string_view> shopIcons;
    for (auto d : S::values())
        shopIcons.insert(d.icon());
    for (auto own : {P::kyc, P::risk}) {
        EXPECT_FALSE(shopIcons.contains(P(own).icon())) << P(own).name();
        EXPECT_FALSE(P(own).icon().empty());
    }
    EXPECT_NE(P(P::kyc).icon(), P(P::risk).icon());
}

// visible keeps, in table order, the destinations whose permission appears in the list, and
// dashboard is kept in every case. For example, platform.shops.manage alone gives dashboard, shops
// and reports.
TEST(PlatformDestination, VisibleKeepsWhatThePermissionsAllow)
{
    struct Case {
        std::vector<std::string> permissions;
        std::vector<std::string> visible;
    };
    const Case cases[] = {
        {{}, {"dashboard"}},
        {{"platform.kyc.manage"}, {"dashboard", "customers", "kyc"}},
        {{"platform.shops.manage"}, {"dashboard", "shops", "reports"}},
        {{"platform.audit.view", "platform.risk.manage"}, {"dashboard", "risk", "audit"}},
        {{"platform.shops.manage", "platform.kyc.manage", "platform.risk.manage", "platform.users.manage",
          "platform.settings.manage", "platform.audit.view"},
         {"dashboard", "shops", "customers", "kyc", "risk", "reports", "users", "settings", "audit"}},
        // exact comparison only
        {{"Platform.KYC.manage", " platform.kyc.manage", "platform.kyc.manage ", "platform.kyc"}, {"dashboard"}},
        {{"platform.unknown", ""}, {"dashboard"}},
    };
    // A change of case, a leading or trailing space, a shorter prefix, an unknown name or an empty
    // string grants nothing beyond dashboard.
    for (const auto& c : cases)
        EXPECT_EQ(names(PlatformDestination::visible(c.permissions)), c.visible);
}

// Both controllers are read from one container. Each starts at its dashboard, takes any state set
// through its notifier, and returns to dashboard on reset.
TEST(DestinationControllers, StartAtDashboardAndResetToIt)
{
    NotifierProvider<DestinationController> shop;
    NotifierProvider<PlatformDestinationController> platform;
    ProviderContainer container;
    EXPECT_EQ(container.read(shop), ShopDestination::dashboard);
    EXPECT_EQ(container.read(platform), PlatformDestination::dashboard);

    container.notifier(shop).setState(ShopDestination::audit);
    container.notifier(platform).setState(PlatformDestination::kyc);
    EXPECT_EQ(container.read(shop), ShopDestination::audit);
    EXPECT_EQ(container.read(platform), PlatformDestination::kyc);

    container.notifier(shop).reset();
    container.notifier(platform).reset();
    EXPECT_EQ(container.read(shop), ShopDestination::dashboard);
    EXPECT_EQ(container.read(platform), PlatformDestination::dashboard);
}

} // namespace
} // namespace kelbrook
