// The gate's transitions, sign-in and sign-out against a real loopback service, and the app-wide
// providers that follow the gate.

#include "core/api/api_exception.h"
#include "core/navigation/platform_destination.h"
#include "core/navigation/shop_destination.h"
#include "core/session/gate_controller.h"
#include "core/session/platform_providers.h"
#include "core/state/manual_scheduler.h"
#include "support/loopback_server.h"
#include "support/run_task.h"

#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <variant>

namespace kelbrook {
namespace {

using test::LoopbackServer;
using test::runTask;

// Builds the service's login reply under a data key. Each company becomes an {id, name} entry, the
// permissions become platform_permissions, and the refresh token and user name are fixed.
Json loginData(std::vector<std::pair<std::string, std::string>> companies, std::vector<std::string> permissions = {},
               std::string token = "tok-1")
{
    Json list = Json::array();
    for (auto& [id, name] : companies)
        list.push_back({{"id", id}, {"name", name}});
    Json data = {{"access_token", token},
                 {"refresh_token", "ref-1"},
                 {"user", {{"name", "Asha"}}},
                 {"companies", list},
                 {"platform_permissions", permissions}};
    return Json{{"data", data}};
}

// The data part of that reply as a ShopLogin, for tests that hand a login straight to the gate.
ShopLogin login(std::vector<std::pair<std::string, std::string>> companies, std::vector<std::string> permissions = {},
                std::string token = "tok-1")
{
    return ShopLogin::parse(loginData(std::move(companies), std::move(permissions), std::move(token))["data"]);
}

// The states a test starts from.
ShopGate signedIn() { return ShopSignedIn{ShopSession{"tok-s", "Asha", "c1", "One"}}; }
// Choosing between two companies with its own token, so the sign-out test can tell which token was
// sent.
ShopGate choosing() { return ShopChooseCompany{login({{"c1", "One"}, {"c2", "Two"}}, {}, "tok-c")}; }
// An operator session holding a platform permission and its own token.
ShopGate platform() { return PlatformSignedIn{PlatformSession{"tok-p", "Op", {"platform.kyc.manage"}}}; }

// Members are built in declaration order. The server exists before the container reads its base
// address, and gate binds to the notifier only after the container is made.
struct GateTest : ::testing::Test {
    LoopbackServer server;
    // Retries run only when a test calls runNext, which is what lets
    // PlatformFamiliesNeedAPlatformSession drain them.
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    // Points the providers at this test's loopback server, with a five-second head timeout.
    ProviderContainer container{{serviceBaseUrlProvider.overrideWithValue(server.baseUrl()),
                                 serviceHeadTimeoutProvider.overrideWithValue(std::chrono::seconds(5))},
                                scheduler};
    // A reference into the container, valid as long as the fixture lives.
    GateController& gate = container.notifier(gateProvider);

    ShopGate state() { return container.read(gateProvider); }
    // Answers with status 200 and the given JSON as the body.
    void answerLogin(const Json& body) { server.respond({200, body.dump()}); }
};

TEST_F(GateTest, StartsSignedOutWithNoSessionsAndSystemTheme)
{
    EXPECT_TRUE(std::holds_alternative<ShopSignedOut>(state()));
    EXPECT_FALSE(container.read(sessionProvider));
    EXPECT_FALSE(container.read(platformSessionProvider));
    EXPECT_EQ(container.read(themeModeProvider), ThemeMode::system);
    // The theme belongs to the container, so a new container starts again at system, signed out.
    container.notifier(themeModeProvider).setState(ThemeMode::dark);
    EXPECT_EQ(container.read(themeModeProvider), ThemeMode::dark);
    ProviderContainer restarted;
    EXPECT_EQ(restarted.read(themeModeProvider), ThemeMode::system);
    EXPECT_TRUE(std::holds_alternative<ShopSignedOut>(restarted.read(gateProvider)));
}

TEST_F(GateTest, ShopApiIsOneHttpClientAtTheConfiguredAddress)
{
    // Two reads give the same shared pointer, so the container holds one client.
    auto api = container.read(shopApiProvider);
    ASSERT_TRUE(api);
    EXPECT_EQ(api, container.read(shopApiProvider));
    // The default container uses the built-in base address.
    ProviderContainer plain;
    EXPECT_EQ(plain.read(serviceBaseUrlProvider), defaultServiceBaseUrl);
}

TEST_F(GateTest, SignInSendsWhatWasEnteredAndOpensTheLogin)
{
    struct Case {
        const char* name;
        Json body;
        int expectedIndex; // ShopGate alternative
    };
    // Index into the ShopGate variant: 1 choose company, 2 signed in, 3 platform. A platform
    // permission takes precedence over any number of companies.
    const Case cases[] = {
        {"one company", loginData({{"c1", "One"}}), 2},
        {"two companies", loginData({{"c1", "One"}, {"c2", "Two"}}), 1},
        {"platform wins over three companies",
         loginData({{"c1", "One"}, {"c2", "Two"}, {"c3", "Three"}}, {"platform.shops.manage"}), 3},
    };
    for (const auto& c : cases) {
        // Each case starts from signed out.
        gate.setState(shopSignedOut);
        answerLogin(c.body);
        runTask(gate.signIn(" asha@example.in ", "pa ss"));
        EXPECT_EQ(state().index(), static_cast<std::size_t>(c.expectedIndex)) << c.name;
        auto request = server.lastRequest();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, "/api/v1/auth/login");
        // Identifier and password go out exactly as typed, spaces included.
        EXPECT_EQ(Json::parse(request.body), (Json{{"identifier", " asha@example.in "}, {"password", "pa ss"}}));
    }
    // After the last case, the operator session holds that login's token and permissions, and
    // there is no shop session.
    auto platformSession = container.read(platformSessionProvider);
    ASSERT_TRUE(platformSession);
    EXPECT_EQ(platformSession->accessToken, "tok-1");
    EXPECT_EQ(platformSession->permissions, std::vector<std::string>{"platform.shops.manage"});
    EXPECT_FALSE(container.read(sessionProvider));
}

TEST_F(GateTest, SignInFailuresLeaveTheGateAsItWas)
{
    struct Case {
        const char* name;
        test::ScriptedResponse response;
        int status;
        std::string message;
    };
    // A reply missing fields becomes status 500 with the generic text. A login with no company and
    // no platform permission becomes 403.
    const Case cases[] = {
        {"refused", {401, R"({"message":"Wrong password."})"}, 401, "Wrong password."},
        {"bad response", {200, R"({"data":{"access_token":"a"}})"}, 500, ApiException::unexpectedText},
        {"no shop", {200, loginData({}).dump()}, 403, "This account is not on a shop."},
    };
    for (const auto& c : cases) {
        // Each failure is tried from signed out and from signed in, and the gate must be unchanged
        // either way.
        for (const auto& start : {ShopGate(shopSignedOut), signedIn()}) {
            gate.setState(start);
            server.respond(c.response);
            try {
                runTask(gate.signIn("a", "b"));
                ADD_FAILURE() << c.name << ": expected a failure";
            } catch (const ApiException& e) {
                EXPECT_EQ(e.status(), c.status) << c.name;
                EXPECT_EQ(e.message(), c.message) << c.name;
            }
            EXPECT_EQ(state(), start) << c.name;
        }
    }

    // An unreachable shop.
    test::RefusingPort refusing;
    // Nothing listens at that port, so the failure carries status 0 and the gate stays signed out.
    ProviderContainer offline({serviceBaseUrlProvider.overrideWithValue(refusing.baseUrl())});
    try {
        runTask(offline.notifier(gateProvider).signIn("a", "b"));
        ADD_FAILURE() << "expected a failure";
    } catch (const ApiException& e) {
        EXPECT_EQ(e.status(), 0);
    }
    EXPECT_TRUE(std::holds_alternative<ShopSignedOut>(offline.read(gateProvider)));
}

TEST_F(GateTest, OpenFromAnyStateFollowsTheLogin)
{
    // open decides by the login alone, from any state. One company signs in, several ask for a
    // choice, a platform permission signs in as operator, and no company throws with the state
    // left as it was.
    for (const auto& start : {ShopGate(shopSignedOut), choosing(), signedIn(), platform()}) {
        gate.setState(start);
        gate.open(login({{"c9", "Nine"}}));
        ASSERT_TRUE(std::holds_alternative<ShopSignedIn>(state()));
        EXPECT_EQ(std::get<ShopSignedIn>(state()).session, (ShopSession{"tok-1", "Asha", "c9", "Nine"}));

        gate.setState(start);
        gate.open(login({{"c1", "One"}, {"c2", "Two"}}));
        ASSERT_TRUE(std::holds_alternative<ShopChooseCompany>(state()));
        EXPECT_EQ(std::get<ShopChooseCompany>(state()).login.companies.size(), 2u);

        gate.setState(start);
        gate.open(login({}, {"platform.audit.view"}));
        EXPECT_TRUE(std::holds_alternative<PlatformSignedIn>(state()));

        gate.setState(start);
        EXPECT_THROW(gate.open(login({})), ApiException);
        EXPECT_EQ(state(), start);
    }
}

TEST_F(GateTest, ChooseCompanyOnlyFromTheChoiceAndOnlyAKnownId)
{
    // c2 appears twice, so the chosen session must take the first entry's name.
    gate.setState(ShopChooseCompany{login({{"c1", "One"}, {"c2", "Two"}, {"c2", "Second two"}}, {}, "tok-c")});
    gate.chooseCompany("c3");
    EXPECT_TRUE(std::holds_alternative<ShopChooseCompany>(state()));
    // An id that differs only in case is not a match.
    gate.chooseCompany("C2");
    EXPECT_TRUE(std::holds_alternative<ShopChooseCompany>(state())) << "exact comparison";
    gate.chooseCompany("c2");
    ASSERT_TRUE(std::holds_alternative<ShopSignedIn>(state()));
    EXPECT_EQ(std::get<ShopSignedIn>(state()).session, (ShopSession{"tok-c", "Asha", "c2", "Two"}))
        << "the first company with that id";
    EXPECT_EQ(container.read(sessionProvider)->companyName, "Two");

    // Outside the choosing state, a choice does nothing.
    for (const auto& start : {ShopGate(shopSignedOut), signedIn(), platform()}) {
        gate.setState(start);
        gate.chooseCompany("c1");
        EXPECT_EQ(state(), start);
    }
}

TEST_F(GateTest, SignOutChangesTheGateFirstThenTellsTheServiceWithTheLeftToken)
{
    struct Case {
        ShopGate start;
        const char* token; // nullptr: nothing sent
    };
    const Case cases[] = {
        {signedIn(), "tok-s"},
        {choosing(), "tok-c"},
        {platform(), "tok-p"},
        {shopSignedOut, nullptr},
    };
    for (const auto& c : cases) {
        server.clearRequests();
        server.respond({204, ""});
        gate.setState(c.start);
        // Both frames are moved off their dashboards so the reset on sign-out can be seen.
        container.notifier(destinationProvider).setState(ShopDestination::payments);
        container.notifier(platformDestinationProvider).setState(PlatformDestination::risk);

        // The returned task is held, not run, so the checks below see what signOut did the moment
        // it was called.
        auto task = gate.signOut();
        // Before the service has answered (the call is in flight): already signed out and reset.
        EXPECT_TRUE(std::holds_alternative<ShopSignedOut>(state()));
        EXPECT_EQ(container.read(destinationProvider), ShopDestination::dashboard);
        EXPECT_EQ(container.read(platformDestinationProvider), PlatformDestination::dashboard);
        runTask(std::move(task));

        // Each signed-in state sends its own token; from signed out no logout request is made.
        if (c.token) {
            ASSERT_EQ(server.requestCount(), 1u);
            auto request = server.lastRequest();
            EXPECT_EQ(request.method, "POST");
            EXPECT_EQ(request.path, "/api/v1/auth/logout");
            EXPECT_EQ(request.header("Authorization"), std::string("Bearer ") + c.token);
        } else {
            EXPECT_EQ(server.requestCount(), 0u);
        }
    }
}

TEST_F(GateTest, SignOutIgnoresTheServicesRefusalAndAbsence)
{
    // A refused logout neither throws nor keeps the session.
    for (int status : {401, 500}) {
        gate.setState(signedIn());
        server.respond({status, R"({"message":"no"})"});
        EXPECT_NO_THROW(runTask(gate.signOut())) << status;
        EXPECT_TRUE(std::holds_alternative<ShopSignedOut>(state()));
    }

    // An unreachable service is ignored the same way.
    test::RefusingPort refusing;
    ProviderContainer offline({serviceBaseUrlProvider.overrideWithValue(refusing.baseUrl())});
    auto& offlineGate = offline.notifier(gateProvider);
    offlineGate.setState(signedIn());
    EXPECT_NO_THROW(runTask(offlineGate.signOut()));
    EXPECT_TRUE(std::holds_alternative<ShopSignedOut>(offline.read(gateProvider)));
}

// A client whose logout fails in a way that is not the service's: the failure reaches the caller.
class BrokenLogoutApi : public ShopApi {
public:
    // The other members return empty values; only logout is used here.
    QCoro::Task<ShopLogin> login(std::string, std::string) override { co_return ShopLogin{}; }
    QCoro::Task<void> logout(std::string) override
    {
        // A plain runtime_error, unlike the service's refusals, must reach the caller.
        throw std::runtime_error("broken");
        co_return;
    }
    QCoro::Task<JsonObjectList> getList(ShopSession, std::string) override { co_return {}; }
    QCoro::Task<JsonObjectText> getObject(ShopSession, std::string) override { co_return JsonObjectText(); }
    QCoro::Task<JsonObjectText> post(ShopSession, std::string, Json, std::optional<std::string>) override
    {
        co_return JsonObjectText();
    }
    QCoro::Task<JsonObjectText> platformObject(std::string, std::string) override { co_return JsonObjectText(); }
    QCoro::Task<JsonObjectList> platformList(std::string, std::string) override { co_return {}; }
};

TEST(GateSignOut, OtherFailuresOfTheLogoutReachTheCallerAfterSigningOut)
{
    // The client is swapped in through the provider, so no server is needed.
    ProviderContainer container({shopApiProvider.overrideWithValue(std::make_shared<BrokenLogoutApi>())});
    auto& gate = container.notifier(gateProvider);
    gate.setState(signedIn());
    EXPECT_THROW(runTask(gate.signOut()), std::runtime_error);
    EXPECT_TRUE(std::holds_alternative<ShopSignedOut>(container.read(gateProvider)));
}

TEST_F(GateTest, AfterSignOutAndANewSignInBothFramesOpenOnTheirDashboards)
{
    // Sign in, move the shop frame, sign out and sign in again. The reset from sign-out must not
    // be undone by the next login.
    answerLogin(loginData({{"c1", "One"}}));
    runTask(gate.signIn("a", "b"));
    container.notifier(destinationProvider).setState(ShopDestination::customers);
    server.respond({204, ""});
    runTask(gate.signOut());
    answerLogin(loginData({{"c1", "One"}}));
    runTask(gate.signIn("a", "b"));
    EXPECT_EQ(container.read(destinationProvider), ShopDestination::dashboard);
    EXPECT_EQ(container.read(platformDestinationProvider), PlatformDestination::dashboard);
}

TEST_F(GateTest, SessionProvidersFollowTheGate)
{
    int shopTold = 0;
    // Counts session notifications while s keeps the subscription alive.
    auto s = container.listen(sessionProvider, [&] { ++shopTold; });
    gate.setState(signedIn());
    EXPECT_EQ(container.read(sessionProvider)->companyId, "c1");
    EXPECT_FALSE(container.read(platformSessionProvider));
    gate.setState(platform());
    EXPECT_FALSE(container.read(sessionProvider));
    EXPECT_EQ(container.read(platformSessionProvider)->accessToken, "tok-p");
    gate.setState(choosing());
    EXPECT_FALSE(container.read(sessionProvider));
    EXPECT_FALSE(container.read(platformSessionProvider));
    // Signing in told once and switching to platform told again. Platform to choosing leaves the
    // session empty, so there is no third notice.
    EXPECT_EQ(shopTold, 2) << "told when the session appeared and when it went";
}

// Waits (bounded) until the value is settled.
template <class P>
auto settled(ProviderContainer& container, const P& provider)
{
    // Spins the Qt event loop for up to 5000 ms, so the replies can arrive, then reads the value
    // that settled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !container.read(provider).isLoading(); }, 5000));
    return container.read(provider);
}

TEST_F(GateTest, PlatformFamiliesNeedAPlatformSession)
{
    // Listening keeps both family members alive and computing.
    auto s1 = container.listen(platformObjectProvider("/platform/dashboard"), [] {});
    auto s2 = container.listen(platformListProvider("/platform/shops"), [] {});
    // Signed out: 401, re-run by the retry rule until the failure stands; nothing is sent.
    while (scheduler->runNext()) {}
    for (auto value : {container.read(platformObjectProvider("/platform/dashboard")).error(),
                       container.read(platformListProvider("/platform/shops")).error()}) {
        ASSERT_TRUE(value);
        try {
            std::rethrow_exception(value);
        } catch (const ApiException& e) {
            EXPECT_EQ(e.status(), 401);
            EXPECT_EQ(e.message(), "Sign in first.");
        }
    }
    EXPECT_EQ(server.requestCount(), 0u);

    // Signing in as an operator recomputes both.
    server.setHandler([](const test::RecordedRequest& r) {
        if (r.path == "/api/v1/platform/shops")
            return test::ScriptedResponse{200, R"({"data":[{"id":7,"name":"Kumar Tools"},{"name":"No id"},5]})"};
        return test::ScriptedResponse{200, R"({"data":{"shops":3}})"};
    });
    gate.setState(platform());
    auto object = settled(container, platformObjectProvider("/platform/dashboard"));
    ASSERT_TRUE(object.hasValue());
    EXPECT_EQ(object.value().text(), R"({"shops":3})");
    auto list = settled(container, platformListProvider("/platform/shops"));
    ASSERT_TRUE(list.hasValue());
    // Of the three entries, the bare number 5 is dropped, and the object without an id is kept
    // with an empty id.
    ASSERT_EQ(list.value().size(), 2u);
    EXPECT_EQ(list.value()[0].id(), "7");
    EXPECT_EQ(list.value()[0].title(), "Kumar Tools");
    EXPECT_EQ(list.value()[1].id(), "");
    // Every request carries the operator token.
    for (const auto& request : server.requests())
        EXPECT_EQ(request.header("Authorization"), "Bearer tok-p");

    // A shop session is not a platform session.
    gate.setState(signedIn());
    auto after = container.read(platformListProvider("/platform/shops"));
    EXPECT_TRUE(after.isReloading());
}

} // namespace
} // namespace kelbrook
