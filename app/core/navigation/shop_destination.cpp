/*
 * Gives each shop-frame destination its name, label, icon and optional service path from one
 * constant table indexed by the enumeration value; values() lists them all and destinationProvider
 * holds the selected one.
 */
#include "core/navigation/shop_destination.h"

namespace kelbrook {

namespace {

// One row per destination, in enumeration order, since every accessor reads data[index()].
struct ShopDestinationData {
    std::string_view name;
    std::string_view label;
    std::string_view icon;
    std::string_view path; // empty: none
};

// Fifteen destinations, fifteen different icons.
constexpr std::array<ShopDestinationData, ShopDestination::count> data{{
    {"dashboard", "Dashboard", "dashboard", ""},
    {"rentals", "Rentals", "receipt_long", "/rentals"},
    {"bookings", "Bookings", "event", "/reservations"},
    {"customers", "Customers", "people", "/customers"},
    {"equipment", "Equipment", "construction", "/equipment"},
    {"payments", "Payments", "payments", "/payments"},
    {"reports", "Reports", "bar_chart", "/reports"},
    {"more", "More", "more_horiz", ""},
    {"maintenance", "Maintenance", "build", "/maintenance-orders"},
    {"accounting", "Accounting", "account_balance", "/ledger"},
    {"staff", "Staff", "badge", "/staff"},
    {"branches", "Branches", "store", "/branches"},
    {"settings", "Settings", "settings", "/shop"},
    {"audit", "Audit log", "history", "/audit-logs"},
    {"ask", "Ask", "question_answer", ""},
}};

} // namespace

std::string_view ShopDestination::name() const { return data[index()].name; }
std::string_view ShopDestination::label() const { return data[index()].label; }
std::string_view ShopDestination::icon() const { return data[index()].icon; }

// Turns the table's empty path into nullopt, so callers cannot mistake an empty view for a service
// path.
std::optional<std::string_view> ShopDestination::path() const
{
    const auto p = data[index()].path;
    if (p.empty())
        return std::nullopt;
    return p;
}

const std::array<ShopDestination, ShopDestination::count>& ShopDestination::values()
{
    // Listed in declaration order, so values()[i].index() equals i for each i.
    static const std::array<ShopDestination, count> all{
        dashboard,   rentals,    bookings, customers, equipment, payments, reports, more,
        maintenance, accounting, staff,    branches,  settings,  audit,    ask,
    };
    return all;
}

// Defined here once; the header declares it extern.
const NotifierProvider<DestinationController> destinationProvider;

} // namespace kelbrook
