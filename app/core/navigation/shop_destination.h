#pragma once

#include "core/state/provider_container.h"

#include <array>
#include <optional>
#include <string_view>

namespace kelbrook {

// The pages of the shop frame. A value type over a fixed enumeration: ShopDestination::rentals,
// d.name() ("rentals", used in control keys such as "rail_rentals"), d.label() ("Rentals"),
// d.icon() (a Material icon name), d.path() (the service path, none for dashboard, more and ask).
class ShopDestination {
public:
    enum Value : int {
        dashboard,
        rentals,
        bookings,
        customers,
        equipment,
        payments,
        reports,
        more,
        maintenance,
        accounting,
        staff,
        branches,
        settings,
        audit,
        ask,
    };
    static constexpr int count = 15;

    constexpr ShopDestination(Value value) : _value(value) {}
    constexpr Value value() const { return _value; }
    constexpr int index() const { return _value; }
    friend constexpr bool operator==(ShopDestination, ShopDestination) = default;

    std::string_view name() const;
    std::string_view label() const;
    std::string_view icon() const;
    std::optional<std::string_view> path() const;

    // All fifteen, in declaration order.
    static const std::array<ShopDestination, count>& values();

private:
    Value _value;
};

// The sidebar of the wide shop frame (audit and ask are reached through More).
inline constexpr std::array<ShopDestination, 13> railDestinations{
    ShopDestination::dashboard,  ShopDestination::rentals,  ShopDestination::bookings, ShopDestination::customers,
    ShopDestination::equipment,  ShopDestination::payments, ShopDestination::reports,  ShopDestination::maintenance,
    ShopDestination::accounting, ShopDestination::staff,    ShopDestination::branches, ShopDestination::settings,
    ShopDestination::more,
};

// The bottom bar of the narrow shop frame.
inline constexpr std::array<ShopDestination, 8> navDestinations{
    ShopDestination::dashboard, ShopDestination::rentals,  ShopDestination::bookings, ShopDestination::customers,
    ShopDestination::equipment, ShopDestination::payments, ShopDestination::reports,  ShopDestination::more,
};

// The More screen.
inline constexpr std::array<ShopDestination, 7> moreDestinations{
    ShopDestination::maintenance, ShopDestination::accounting, ShopDestination::staff, ShopDestination::branches,
    ShopDestination::settings,    ShopDestination::audit,      ShopDestination::ask,
};

// Holds the selected shop destination: dashboard at first and after reset(); the navigation
// controls select by setState(destination).
class DestinationController : public Notifier<ShopDestination> {
public:
    ShopDestination build() override { return ShopDestination::dashboard; }
    void reset() { setState(ShopDestination::dashboard); }
};

// The shop frame's selected destination; signing out resets it.
extern const NotifierProvider<DestinationController> destinationProvider;

} // namespace kelbrook
