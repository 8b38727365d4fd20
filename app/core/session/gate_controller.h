#pragma once

// The gate and the app-wide providers of the session: who is signed in, the service client that
// every call goes through, and the theme mode of the run. One ProviderContainer holds their values;
// screens watch them through a WatchScope and change them only through the controllers.
//
//   gateProvider                 GateController: ShopSignedOut / ShopChooseCompany / ShopSignedIn /
//                                PlatformSignedIn
//   sessionProvider              the ShopSession while ShopSignedIn, otherwise none
//   platformSessionProvider      the PlatformSession while PlatformSignedIn, otherwise none
//   serviceBaseUrlProvider       the service base address (default defaultServiceBaseUrl)
//   serviceHeadTimeoutProvider   the wait for a response head (default 20 s)
//   shopApiProvider              one HttpShopApi for the container, typed as ShopApi
//   themeModeProvider            ThemeModeController: system, light or dark
//
// The other app-wide providers are declared beside what they provide:
//   destinationProvider, platformDestinationProvider     core/navigation/*_destination.h
//   platformObjectProvider, platformListProvider         core/session/platform_providers.h
//   database, store, listProvider, objectProvider,
//   draftsProvider, draftSyncProvider                    core/sync/store_providers.h
//
// Tests and the sandbox point a container at another service:
//     ProviderContainer container({serviceBaseUrlProvider.overrideWithValue(server.baseUrl())});

#include "core/api/shop_api.h"
#include "core/api/shop_session.h"
#include "core/state/provider_container.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kelbrook {

// Nobody is signed in: the initial state.
struct ShopSignedOut {
    bool operator==(const ShopSignedOut&) const = default;
};
inline constexpr ShopSignedOut shopSignedOut{};

// A shop user with two or more shops has to pick one.
struct ShopChooseCompany {
    ShopLogin login;
    bool operator==(const ShopChooseCompany&) const = default;
};

// A shop user works in one shop.
struct ShopSignedIn {
    ShopSession session;
    bool operator==(const ShopSignedIn&) const = default;
};

// A platform operator is signed in.
struct PlatformSignedIn {
    PlatformSession session;
    bool operator==(const PlatformSignedIn&) const = default;
};

using ShopGate = std::variant<ShopSignedOut, ShopChooseCompany, ShopSignedIn, PlatformSignedIn>;

// Owns the gate; the only code that changes it. Nothing of it is stored: every container starts
// signed out.
class GateController : public Notifier<ShopGate> {
public:
    // ShopSignedOut.
    ShopGate build() override;

    // Logs in with the identifier and password as entered and opens the result. Fails with what
    // login or open raised; the gate is then unchanged.
    QCoro::Task<void> signIn(std::string identifier, std::string password);

    // Moves the gate for a fresh login, whatever the current state: PlatformSignedIn when the login
    // has a platform permission; else ShopSignedIn with its only company; else ShopChooseCompany
    // with two or more; with none, ApiException 403 "This account is not on a shop." and no change.
    void open(const ShopLogin& login);

    // From ShopChooseCompany only: ShopSignedIn with the first company of the held login whose id is
    // exactly companyId. Anything else does nothing.
    void chooseCompany(const std::string& companyId);

    // Signs out at once (gate, then both destinations back to dashboard), then tells the service
    // with the token of the state it left, if any. An ApiException from the service is ignored;
    // any other failure is passed on, the gate being signed out all the same.
    QCoro::Task<void> signOut();
};

enum class ThemeMode { system, light, dark };

// The theme mode of the run: follows the system at first; the Settings screen assigns it.
class ThemeModeController : public Notifier<ThemeMode> {
public:
    ThemeMode build() override { return ThemeMode::system; }
};

extern const NotifierProvider<GateController> gateProvider;
extern const Provider<std::optional<ShopSession>> sessionProvider;
extern const Provider<std::optional<PlatformSession>> platformSessionProvider;
extern const Provider<std::string> serviceBaseUrlProvider;
extern const Provider<std::chrono::milliseconds> serviceHeadTimeoutProvider;
extern const Provider<std::shared_ptr<ShopApi>> shopApiProvider;
extern const NotifierProvider<ThemeModeController> themeModeProvider;

} // namespace kelbrook
