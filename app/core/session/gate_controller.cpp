/*
 * Drives the sign-in gate and defines the app-wide session providers. signIn awaits the service
 * login and hands the result to open, which picks the next ShopGate from the login's platform
 * permission and company count. chooseCompany completes the ShopChooseCompany step, and signOut
 * returns to ShopSignedOut before telling the service. The session providers watch gateProvider,
 * and shopApiProvider builds the client that signIn and signOut both take from the container.
 */
#include "core/session/gate_controller.h"

#include "core/api/api_exception.h"
#include "core/api/http_shop_api.h"
#include "core/navigation/platform_destination.h"
#include "core/navigation/shop_destination.h"

#include <QPointer>

namespace kelbrook {

// ---- GateController ----

ShopGate GateController::build() { return shopSignedOut; }

QCoro::Task<void> GateController::signIn(std::string identifier, std::string password)
{
    // The controller may be destroyed while the login is awaited; the weak pointer lets the
    // resumed coroutine notice that and stop before touching it.
    QPointer<GateController> self(this);
    // Held here: the client must outlive the call even if the container goes meanwhile.
    std::shared_ptr<ShopApi> api = ref().read(shopApiProvider);
    auto loggingIn = api->login(std::move(identifier), std::move(password));
    // A failed login throws here, so open is never reached and the gate stays as it was.
    ShopLogin login = co_await loggingIn;
    if (!self)
        co_return;
    open(login);
}

void GateController::open(const ShopLogin& login)
{
    // The platform check comes first, so a platform login opens the console even when it also
    // lists companies.
    if (login.isPlatform()) {
        setState(PlatformSignedIn{PlatformSession::fromLogin(login)});
        return;
    }
    // Thrown before any setState, so a login with no company leaves the gate unchanged.
    if (login.companies.empty())
        throw ApiException::notOnShop();
    if (login.companies.size() == 1) {
        setState(ShopSignedIn{ShopSession::fromLogin(login, login.companies.front())});
        return;
    }
    setState(ShopChooseCompany{login});
}

void GateController::chooseCompany(const std::string& companyId)
{
    const auto* choosing = std::get_if<ShopChooseCompany>(&state());
    if (!choosing)
        return;
    for (const auto& company : choosing->login.companies) {
        if (company.id == companyId) {
            setState(ShopSignedIn{ShopSession::fromLogin(choosing->login, company)});
            return;
        }
    }
}

QCoro::Task<void> GateController::signOut()
{
    std::optional<std::string> token = std::visit(
        [](const auto& gate) -> std::optional<std::string> {
            using G = std::decay_t<decltype(gate)>;
            // Each state keeps its token in a different place: the pending login while choosing,
            // the session once signed in, and none when signed out.
            if constexpr (std::is_same_v<G, ShopSignedOut>)
                return std::nullopt;
            else if constexpr (std::is_same_v<G, ShopChooseCompany>)
                return gate.login.accessToken;
            else
                return gate.session.accessToken;
        },
        state());

    // The gate changes before the service is asked, so the screens sign out at once even if logout
    // hangs or fails.
    setState(shopSignedOut);
    ref().notifier(destinationProvider).reset();
    ref().notifier(platformDestinationProvider).reset();

    if (!token)
        co_return;
    std::shared_ptr<ShopApi> api = ref().read(shopApiProvider);
    try {
        auto loggingOut = api->logout(std::move(*token));
        co_await loggingOut;
    } catch (const ApiException&) {
        // Signed out already; the service's refusal or absence changes nothing.
    }
}

// ---- Providers ----

const NotifierProvider<GateController> gateProvider;

const Provider<std::optional<ShopSession>> sessionProvider{[](Ref ref) -> std::optional<ShopSession> {
    auto gate = ref.watch(gateProvider);
    // Because this watches the gate, it is recomputed on every gate change and gives none in every
    // state but ShopSignedIn.
    if (const auto* signedIn = std::get_if<ShopSignedIn>(&gate))
        return signedIn->session;
    return std::nullopt;
}};

const Provider<std::optional<PlatformSession>> platformSessionProvider{[](Ref ref) -> std::optional<PlatformSession> {
    auto gate = ref.watch(gateProvider);
    if (const auto* signedIn = std::get_if<PlatformSignedIn>(&gate))
        return signedIn->session;
    return std::nullopt;
}};

const Provider<std::string> serviceBaseUrlProvider{[](Ref) { return std::string(defaultServiceBaseUrl); }};

const Provider<std::chrono::milliseconds> serviceHeadTimeoutProvider{
    [](Ref) { return std::chrono::milliseconds(HttpShopApi::defaultHeadTimeout); }};

// Computed once: the settings are read, not watched.
const Provider<std::shared_ptr<ShopApi>> shopApiProvider{[](Ref ref) -> std::shared_ptr<ShopApi> {
    return std::make_shared<HttpShopApi>(ref.read(serviceBaseUrlProvider), ref.read(serviceHeadTimeoutProvider));
}};

const NotifierProvider<ThemeModeController> themeModeProvider;

} // namespace kelbrook
