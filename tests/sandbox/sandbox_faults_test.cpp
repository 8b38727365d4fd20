/*
 * Checks how the sandbox service's fault switches (refusal, server failure, non-JSON answers,
 * stalls and delays) look to the shop client, setting each through setFaults and clearing it with
 * an empty SandboxFaults before confirming that requests succeed again. SetUp opens a shop session
 * once the base fixture has run, and every fixture test reuses it. The control helper reaches the
 * /_sandbox endpoints over raw HTTP, outside the /api/v1 prefix, to read, switch and reset the
 * service's state. The lifecycle and seed tests build their own services without the fixture.
 */
#include "sandbox/sandbox_fixture.h"

#include <httplib.h>

#include <future>
#include <thread>

namespace kelbrook::test {
namespace {

using namespace std::chrono_literals;

class SandboxFaultsTest : public SandboxFixture {
protected:
    void SetUp() override
    {
        SandboxFixture::SetUp();
        // Taken only after the base SetUp, so each test starts with a signed-in shop session.
        session = shopSession();
    }

    // The control endpoint, spoken to as a demo script would.
    httplib::Result control(const std::string& method, const std::string& path, const std::string& body = {})
    {
        // A fresh client per call, and the 5 s read timeout bounds each call so a missing answer
        // ends as an empty result.
        httplib::Client client("127.0.0.1", service.port());
        client.set_read_timeout(5, 0);
        // Any method other than GET is sent as a POST with the body as JSON.
        if (method == "GET")
            return client.Get(path.c_str());
        return client.Post(path.c_str(), body, "application/json");
    }

    ShopSession session;
};

TEST_F(SandboxFaultsTest, EachFaultBreaksRequestsTheWayTheClientSeesIt)
{
    struct Case {
        const char* what;
        SandboxFaults faults;
        // Zero stands for no HTTP answer at all, which the refuse case pairs with "could not be
        // reached".
        int status;
        std::string message;
    };
    SandboxFaults refuse, fail, notJson;
    refuse.refuse = true;
    fail.fail = true;
    notJson.notJson = true;
    const std::vector<Case> cases = {
        {"refuse", refuse, 0, "The shop could not be reached."},
        {"fail", fail, 500, "The shop's server failed. Try again later."},
        {"not JSON", notJson, 500, "The shop returned an unexpected response."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        service.setFaults(c.faults);
        for (int attempt = 0; attempt < 2; ++attempt) { // a kept-alive connection is broken just the same
            const ApiException error = failure([&] { calls->getList(session, "/rentals"); });
            EXPECT_EQ(error.status(), c.status);
            EXPECT_EQ(error.message(), c.message);
        }
        // Signing in breaks with the same status, so the fault also covers requests made without a
        // session; its message is not checked.
        EXPECT_EQ(failure([&] { calls->login(oneShopAccount, SandboxShop::password(oneShopAccount)); }).status(),
                  c.status);
        service.setFaults({});
        // Clearing the faults is enough for the same session to read rentals again.
        EXPECT_FALSE(list(session, "/rentals").empty());
    }
}

TEST_F(SandboxFaultsTest, AStallHoldsTheHeadUntilSwitchedOff)
{
    SandboxFaults stall;
    stall.stall = true;
    service.setFaults(stall);
    // The 300 ms client timeout turns the stall into status 0 instead of a long wait.
    const auto impatient = makeShopCalls(service.baseUrl(), 300ms);
    const ApiException error = failure([&] { impatient->getObject(session, "/shop"); });
    EXPECT_EQ(error.status(), 0);
    EXPECT_EQ(error.message(), "The shop could not be reached.");

    // A request held by the stall is answered as soon as the stall is switched off.
    httplib::Client client("127.0.0.1", service.port());
    client.set_read_timeout(10, 0);
    // A raw client with a 10 s timeout, run on its own thread; -1 marks a request that got no
    // result.
    auto held = std::async(std::launch::async, [&] {
        const auto result = client.Get(
            "/api/v1/shop", {{"Authorization", "Bearer " + session.accessToken}, {"X-Company-Id", session.companyId}});
        return result ? result->status : -1;
    });
    // Still pending after 100 ms shows the stall is holding it.
    EXPECT_EQ(held.wait_for(100ms), std::future_status::timeout);
    service.setFaults({});
    EXPECT_EQ(held.get(), 200);
}

TEST_F(SandboxFaultsTest, StoppingEndsAStalledRequestAtOnce)
{
    SandboxFaults stall;
    stall.stall = true;
    // A 60 s delay on top of the stall, so only stop can end the request within the 10 s bound
    // checked below.
    stall.delayMs = 60000;
    service.setFaults(stall);
    httplib::Client client("127.0.0.1", service.port());
    client.set_read_timeout(30, 0);
    auto held = std::async(std::launch::async, [&] { return static_cast<bool>(client.Get("/api/v1/shop")); });
    EXPECT_EQ(held.wait_for(100ms), std::future_status::timeout);

    const auto before = std::chrono::steady_clock::now();
    service.stop();
    EXPECT_FALSE(held.get()); // closed without an answer
    EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);
    EXPECT_FALSE(service.isRunning());
}

TEST_F(SandboxFaultsTest, ADelaySlowsEveryAnswer)
{
    SandboxFaults slow;
    slow.delayMs = 2000;
    service.setFaults(slow);
    const auto impatient = makeShopCalls(service.baseUrl(), 300ms);
    // 2000 ms is well past the 300 ms timeout, so the request ends with status 0.
    EXPECT_EQ(failure([&] { impatient->getList(session, "/rentals"); }).status(), 0);

    slow.delayMs = 200;
    service.setFaults(slow);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(list(session, "/rentals").empty());
    // At 200 ms the request succeeds but takes at least the delay.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms);
}

TEST_F(SandboxFaultsTest, ControlEndpointReadsAndSwitchesFaultsOutsideTheServicePrefix)
{
    auto read = control("GET", "/_sandbox/faults");
    ASSERT_TRUE(read);
    // With nothing switched, the read returns the default faults under "data".
    EXPECT_EQ(Json::parse(read->body)["data"], SandboxFaults{}.toJson());

    auto changed = control("POST", "/_sandbox/faults", R"({"refuse": true, "delay_ms": 5})");
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->status, 200);
    EXPECT_TRUE(service.faults().refuse);
    EXPECT_EQ(service.faults().delayMs, 5);
    EXPECT_EQ(failure([&] { calls->getObject(session, "/shop"); }).status(), 0);

    // The control endpoint still answers while the service refuses, and switches it back.
    auto back = control("POST", "/_sandbox/faults", R"({"refuse": false})");
    ASSERT_TRUE(back);
    // Setting only refuse leaves the earlier delay_ms of 5 in place, so a POST changes just the
    // fields it names.
    EXPECT_EQ(Json::parse(back->body)["data"]["delay_ms"], 5);
    EXPECT_FALSE(object(session, "/shop").empty());

    // A wrong type, delays of -1 and 60001, an unknown key, a non-object and non-JSON are each
    // answered 422 with a message, and none of them changes refuse.
    for (const char* bad : {R"({"refuse": "yes"})", R"({"delay_ms": -1})", R"({"delay_ms": 60001})",
                            R"({"explode": true})", "[1]", "not json"}) {
        SCOPED_TRACE(bad);
        auto refused = control("POST", "/_sandbox/faults", bad);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 422);
        EXPECT_TRUE(Json::parse(refused->body)["message"].is_string());
    }
    EXPECT_FALSE(service.faults().refuse);

    // A customer posted before the reset must be gone after it.
    post(session, "/customers", Json{{"full_name", "Reset Me"}, {"mobile", "+919000000002"}});
    auto reset = control("POST", "/_sandbox/reset");
    ASSERT_TRUE(reset);
    EXPECT_EQ(reset->status, 200);
    for (const Json& customer : list(session, "/customers"))
        EXPECT_NE(customer["mobile"], "+919000000002");
}

TEST(SandboxServiceLifecycle, BindsLoopbackPortsAndRefusesAPortInUse)
{
    SandboxService first{SandboxShop::seed()};
    first.start();
    EXPECT_EQ(first.host(), "127.0.0.1");
    EXPECT_GT(first.port(), 0);
    EXPECT_EQ(first.baseUrl(), "http://127.0.0.1:" + std::to_string(first.port()) + "/api/v1");

    SandboxService second{SandboxShop::seed()};
    // A second service on a port already bound throws, and so does starting a service that is
    // already running.
    EXPECT_THROW(second.start("127.0.0.1", first.port()), std::runtime_error);
    EXPECT_THROW(first.start(), std::runtime_error);
    first.stop();
    first.stop(); // twice is harmless

    // Started again after a stop, on a fresh port.
    first.start();
    EXPECT_TRUE(first.isRunning());
}

TEST(SandboxSeed, RefusesASeedWithoutAccountsOrShops)
{
    // An empty seed and a seed with shops but no accounts both throw, as does a seed file that
    // cannot be read.
    EXPECT_THROW(SandboxService(Json::object()), std::runtime_error);
    EXPECT_THROW(SandboxService(Json{{"accounts", Json::array()}, {"shops", Json::array({Json{{"name", "x"}}})}}),
                 std::runtime_error);
    EXPECT_THROW(SandboxState::loadSeedFile("/nonexistent/seed.json"), std::runtime_error);
}

} // namespace
} // namespace kelbrook::test
