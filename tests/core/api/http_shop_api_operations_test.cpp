// The seven operations of HttpShopApi against a loopback server: what each sends and what it makes of
// the answer.

#include "core/api/http_shop_api.h"

#include "core/api/api_exception.h"
#include "support/loopback_server.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace kelbrook;
using namespace kelbrook::test;

namespace {

// Checks what each HttpShopApi operation sends and makes of the answer, using a LoopbackServer.
// Each step scripts the next response with server.respond, makes one call through runTask, then
// reads server.lastRequest for the method, target, headers and body. The recorded target is the
// given path under /api/v1. Answers of the wrong shape end in an ApiException with status 500 and
// the unexpected message, which expectUnexpected checks. Error statuses keep their status and a
// message taken from the body.
const std::string unexpected = "The shop returned an unexpected response.";
const ShopSession session{"session-token", "Asha", "company-7", "Kelbrook Pune"};

class HttpShopApiOperations : public ::testing::Test {
protected:
    // server is declared before api because api's initializer reads server.baseUrl().
    LoopbackServer server;
    // The client is destroyed before the server.
    std::unique_ptr<HttpShopApi> api = std::make_unique<HttpShopApi>(server.baseUrl());

    // Resets the client before the fixture's members are destroyed, so the client is always gone
    // before the server.
    void TearDown() override { api.reset(); }

    // Takes the task by value and consumes it. An exception other than ApiException is not caught,
    // so it leaves the test and fails it.
    template <typename T>
    static void expectUnexpected(QCoro::Task<T> task)
    {
        try {
            runTask(std::move(task));
            ADD_FAILURE() << "the call succeeded";
        } catch (const ApiException& e) {
            EXPECT_EQ(e.status(), 500);
            EXPECT_EQ(e.message(), unexpected);
        }
    }
};

} // namespace

// The identifier keeps its surrounding spaces, and the password's non-ASCII bytes and quotes are
// written as JSON escapes. The company's numeric id 3 becomes the text "3". Login sends neither
// Authorization nor X-Company-Id.
TEST_F(HttpShopApiOperations, LoginSendsTheCredentialsAsGivenAndParsesTheResult)
{
    server.respond({200, R"({"data":{"access_token":"acc","refresh_token":"ref","user":{"name":"Asha"},
                              "companies":[{"id":3,"name":"Pune","slug":"pune"}],"platform_permissions":[]}})"});
    const ShopLogin login = runTask(api->login(" asha@example.in ", "p\xC3\xA4ss \"word\""));

    EXPECT_EQ(login.accessToken, "acc");
    EXPECT_EQ(login.companies, (std::vector<ShopCompany>{{"3", "Pune"}}));
    const RecordedRequest r = server.lastRequest();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/api/v1/auth/login");
    EXPECT_EQ(r.body, "{\"identifier\":\" asha@example.in \",\"password\":\"p\xC3\xA4ss \\\"word\\\"\"}");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_FALSE(r.hasHeader("Authorization"));
    EXPECT_FALSE(r.hasHeader("X-Company-Id"));
}

// Four bodies fail: tokens without a data wrapper, a data array, an empty body, and an empty
// refresh token. Each ends in the 500 unexpected error. A 401 keeps its own status and the
// server's message.
TEST_F(HttpShopApiOperations, LoginFailsWithoutADataObjectOrTokens)
{
    for (const char* body : {R"({"access_token":"acc","refresh_token":"ref"})", R"({"data":[]})", "",
                             R"({"data":{"access_token":"acc","refresh_token":""}})"}) {
        server.respond({200, body});
        expectUnexpected(api->login("asha", "secret"));
    }
    server.respond({401, R"({"message":"Wrong mobile or password."})"});
    try {
        runTask(api->login("asha", "secret"));
        ADD_FAILURE() << "the call succeeded";
    } catch (const ApiException& e) {
        EXPECT_EQ(e.status(), 401);
        EXPECT_EQ(e.message(), "Wrong mobile or password.");
    }
}

// Logout sends no body and so no Content-Type. A 200 whose body is not JSON still throws. An empty
// 204 is accepted.
TEST_F(HttpShopApiOperations, LogoutSendsOnlyTheTokenAndDropsTheAnswer)
{
    server.respond({200, R"({"data":{"bye":true}})"});
    runTask(api->logout("acc"));
    const RecordedRequest r = server.lastRequest();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/api/v1/auth/logout");
    EXPECT_EQ(r.header("Authorization"), "Bearer acc");
    EXPECT_FALSE(r.hasHeader("Content-Type"));
    EXPECT_FALSE(r.hasHeader("X-Company-Id"));
    EXPECT_EQ(r.body, "");

    server.respond({200, "not json at all", "text/plain"}); // failures still reach the caller
    EXPECT_THROW(runTask(api->logout("acc")), ApiException);
    server.respond({204, ""});
    EXPECT_NO_THROW(runTask(api->logout("acc")));
}

TEST_F(HttpShopApiOperations, GetListAndGetObjectUnwrapWithTheSession)
{
    // Entries of the data list that are not objects (7, "x", null) are dropped, which leaves r1
    // and r2.
    server.respond({200, R"({"data":[{"id":"r1"},7,"x",null,{"id":"r2"}],"meta":{"total":2}})"});
    const std::vector<Json> list = runTask(api->getList(session, "/rentals")).objects();
    EXPECT_EQ(list, (std::vector<Json>{Json{{"id", "r1"}}, Json{{"id", "r2"}}}));
    RecordedRequest r = server.lastRequest();
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.target, "/api/v1/rentals");
    EXPECT_EQ(r.header("Authorization"), "Bearer session-token");
    EXPECT_EQ(r.header("X-Company-Id"), "company-7");

    server.respond({200, R"({"data":{"total_paise":125000,"open":3}})"});
    // text() returns the data object as text, with its members in the order sent.
    EXPECT_EQ(runTask(api->getObject(session, "/reports/daily")).text(), R"({"total_paise":125000,"open":3})");
    EXPECT_EQ(server.lastRequest().target, "/api/v1/reports/daily");

    // getObject rejects a data list, getList rejects a data object, and getList fails on a 204
    // with no body.
    server.respond({200, R"({"data":[{"id":1}]})"});
    expectUnexpected(api->getObject(session, "/shop"));
    server.respond({200, R"({"data":{"id":1}})"});
    expectUnexpected(api->getList(session, "/customers"));
    server.respond({204, ""});
    expectUnexpected(api->getList(session, "/customers"));
}

// Any readable 2xx answer gives the data object when there is one, and an empty object otherwise,
// whatever the body's shape.
TEST_F(HttpShopApiOperations, PostReturnsTheDataObjectOrAnEmptyObject)
{
    const struct {
        ScriptedResponse response;
        Json expected;
    } cases[] = {
        {{201, R"({"data":{"id":"c9","full_name":"Ravi"}})"}, Json::parse(R"({"id":"c9","full_name":"Ravi"})")},
        {{200, R"({"data":{}})"}, Json::object()},
        {{204, ""}, Json::object()},
        {{200, ""}, Json::object()},
        {{200, R"({"ok":true})"}, Json::object()},
        {{200, R"({"data":[{"id":1}]})"}, Json::object()},
        {{200, R"({"data":null})"}, Json::object()},
        {{200, R"([{"data":{"id":1}}])"}, Json::object()},
        {{200, R"("accepted")"}, Json::object()},
    };
    for (const auto& c : cases) {
        server.respond(c.response);
        const Json result = runTask(api->post(session, "/customers", Json{{"full_name", "Ravi"}})).value();
        EXPECT_EQ(result, c.expected) << c.response.body;
    }
    const RecordedRequest r = server.lastRequest();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.body, R"({"full_name":"Ravi"})");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_EQ(r.header("X-Company-Id"), "company-7");
    // Idempotency-Key is sent only when the caller passes one, as the sync call below does.
    EXPECT_FALSE(r.hasHeader("Idempotency-Key"));

    server.respond({200, R"({"data":{"status":"synced"}})"});
    runTask(api->post(session, "/sync/drafts", Json{{"kind", "rental"}}, std::string("0190f3a2-7c4e-7b1a")));
    EXPECT_EQ(server.lastRequest().header("Idempotency-Key"), "0190f3a2-7c4e-7b1a");

    // A successful answer never fails on its shape, but an unreadable or failed one still does.
    server.respond({200, "{oops"});
    expectUnexpected(api->post(session, "/customers", Json::object()));
    // The message comes from the first entry of the errors map.
    server.respond({422, R"({"errors":{"mobile":["Mobile is taken."]}})"});
    try {
        runTask(api->post(session, "/customers", Json::object()));
        ADD_FAILURE() << "the call succeeded";
    } catch (const ApiException& e) {
        EXPECT_EQ(e.status(), 422);
        EXPECT_EQ(e.message(), "Mobile is taken.");
    }
}

TEST_F(HttpShopApiOperations, PlatformCallsCarryTheTokenAndNoCompany)
{
    // false in the list is dropped, so two shops are counted.
    server.respond({200, R"({"data":[{"id":"s1"},{"id":"s2"},false]})"});
    EXPECT_EQ(runTask(api->platformList("op-token", "/platform/shops")).size(), 2u);
    RecordedRequest r = server.lastRequest();
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.target, "/api/v1/platform/shops");
    EXPECT_EQ(r.header("Authorization"), "Bearer op-token");
    EXPECT_FALSE(r.hasHeader("X-Company-Id"));

    server.respond({200, R"({"data":{"shops":12}})"});
    EXPECT_EQ(runTask(api->platformObject("op-token", "/platform/dashboard")).text(), R"({"shops":12})");
    r = server.lastRequest();
    EXPECT_EQ(r.target, "/api/v1/platform/dashboard");
    EXPECT_EQ(r.header("Authorization"), "Bearer op-token");
    EXPECT_FALSE(r.hasHeader("X-Company-Id"));

    server.respond({200, R"({"data":[]})"});
    expectUnexpected(api->platformObject("op-token", "/platform/reports"));
    server.respond({200, R"({"data":{}})"});
    expectUnexpected(api->platformList("op-token", "/platform/kyc"));
}

// Numbers are checked in the raw text, in isWholeNumber, and in the parsed value.
// 18446744073709551615 is the largest unsigned 64-bit value, so it still parses as one. 1.5e300 is
// written back as 1.5e+300.
TEST_F(HttpShopApiOperations, WholeNumbersBeyondSixtyFourBitsKeepTheirDigits)
{
    const std::string big = "123456789012345678901234567890";
    const std::string negative = "-18446744073709551616";
    const std::string object = R"({"id":)" + big + R"(,"n":)" + negative
                               + R"(,"fits":18446744073709551615,)"
                                 R"("rate":1.5e300,"nested":[{"k":)"
                               + big + "}]}";
    const std::string objectAnswer = R"({"data":)" + object + "}";
    const auto expectDigits = [&](const JsonObjectText& answer) {
        // Numbers with every digit, and numbers still: not texts.
        EXPECT_EQ(answer.text(), R"({"id":)" + big + R"(,"n":)" + negative
                                     + R"(,"fits":18446744073709551615,"rate":1.5e+300,"nested":[{"k":)" + big + "}]}");
        for (const char* key : {"id", "n"}) {
            const std::optional<JsonTextValue> member = answer.member(key);
            ASSERT_TRUE(member) << key;
            EXPECT_TRUE(member->isWholeNumber()) << key;
        }
        const Json value = answer.value();
        EXPECT_TRUE(value.at("id").is_number());
        EXPECT_TRUE(value.at("nested").at(0).at("k").is_number());
        EXPECT_EQ(value.at("fits"), Json(18446744073709551615ull));
        EXPECT_EQ(value.at("rate"), Json(1.5e300));
    };
    struct Call {
        const char* name;
        std::function<QCoro::Task<JsonObjectText>()> run;
    };
    const std::vector<Call> calls = {
        {"getObject", [&] { return api->getObject(session, "/shop"); }},
        {"post", [&] { return api->post(session, "/rentals", Json::object()); }},
        {"platformObject", [&] { return api->platformObject("platform-token", "/platform/shop"); }},
    };
    // A single respond serves all three calls in the loop that follows.
    server.respond({200, objectAnswer});
    for (const Call& call : calls) {
        SCOPED_TRACE(call.name);
        expectDigits(runTask(call.run()));
    }

    // The login's company id and user name, which later go out as "X-Company-Id" and are shown.
    server.respond({200, R"({"data":{"access_token":"acc","refresh_token":"ref","user":{"name":)" + big
                             + R"(},"companies":[{"id":)" + big + R"(,"name":"Pune"}],"platform_permissions":[]}})"});
    // A numeric user name and company id keep all their digits as text.
    const ShopLogin login = runTask(api->login("asha", "secret"));
    EXPECT_EQ(login.userName, big);
    EXPECT_EQ(login.companies, (std::vector<ShopCompany>{{big, "Pune"}}));
    // An error body's message from a number of that size.
    server.respond({422, R"({"errors":{"amount":[)" + big + "]}}"});
    try {
        runTask(api->getObject(session, "/shop"));
        ADD_FAILURE() << "the call succeeded";
    } catch (const ApiException& e) {
        EXPECT_EQ(e.message(), big);
    }
}

// A 200 KiB filler makes each answer large. A body without data, or with an object where a list is
// wanted, fails getList. An unterminated string fails getObject. A body that cannot be decoded
// ends in ResponseDecodeError, not in an ApiException. A 404 keeps its message despite a long
// detail.
TEST_F(HttpShopApiOperations, LargeAnswersEndAsSmallOnesDo)
{
    // Large enough to be read away from the window's thread: what goes wrong there reaches the caller.
    const std::string filler(200 * 1024, 'x');
    server.respond({200, R"({"meta":")" + filler + R"("})"});
    expectUnexpected(api->getList(session, "/rentals"));
    server.respond({200, R"({"data":{"note":")" + filler + R"("}})"});
    expectUnexpected(api->getList(session, "/rentals"));
    server.respond({200, R"({"data":{"note":")" + filler + R"("}})"});
    EXPECT_EQ(runTask(api->getObject(session, "/shop")).value().at("note"), filler);
    server.respond({200, R"({"data":")" + filler + "}"});
    expectUnexpected(api->getObject(session, "/shop"));
    server.respond({200, "{\"data\":[{\"note\":\"" + filler + "\xC3\x28\"}]}"});
    EXPECT_THROW(runTask(api->getList(session, "/rentals")), ResponseDecodeError);
    server.respond({404, R"({"message":"No such rental.","detail":")" + filler + R"("})"});
    try {
        runTask(api->getObject(session, "/rentals/9"));
        ADD_FAILURE() << "the call succeeded";
    } catch (const ApiException& e) {
        EXPECT_EQ(e.status(), 404);
        EXPECT_EQ(e.message(), "No such rental.");
    }
}
