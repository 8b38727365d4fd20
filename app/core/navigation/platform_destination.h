#pragma once

#include "core/state/provider_container.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelbrook {

// The pages of the platform console: like ShopDestination, plus the platform permission that an
// operator needs to see the page (none: always shown). Icons are shared with the shop destinations
// of the same name (shops takes branches', users takes staff's); KYC and risk have their own.
class PlatformDestination {
public:
    enum Value : int { dashboard, shops, customers, kyc, risk, reports, users, settings, audit };
    static constexpr int count = 9;

    constexpr PlatformDestination(Value value) : _value(value) {}
    constexpr Value value() const { return _value; }
    constexpr int index() const { return _value; }
    friend constexpr bool operator==(PlatformDestination, PlatformDestination) = default;

    std::string_view name() const;
    std::string_view label() const;
    std::string_view icon() const;
    std::optional<std::string_view> path() const;
    std::optional<std::string_view> permission() const;

    // All nine, in declaration order.
    static const std::array<PlatformDestination, count>& values();

    // The destinations that the permissions allow, in declaration order: those without a
    // permission and those whose permission is in the list (exact text comparison).
    static std::vector<PlatformDestination> visible(const std::vector<std::string>& permissions);

private:
    Value _value;
};

// Holds the selected platform destination: dashboard at first and after reset().
class PlatformDestinationController : public Notifier<PlatformDestination> {
public:
    PlatformDestination build() override { return PlatformDestination::dashboard; }
    void reset() { setState(PlatformDestination::dashboard); }
};

// The platform frame's selected destination; signing out resets it.
extern const NotifierProvider<PlatformDestinationController> platformDestinationProvider;

} // namespace kelbrook
