/*
 * Sends hand-built SandboxRequests straight to a SandboxState, so methods such as PUT, empty path
 * segments and non-JSON bodies can be tried without the app's client. The fixture holds one state
 * seeded from SandboxShop::seed(), and bearer() signs in through the same handle() to produce
 * Authorization values. The one test is a table of requests that could each be refused for more
 * than one reason. The expected status and message fix which check wins: token, then shop or
 * platform choice, then method, then path, then body.
 */
#include "sandbox/sandbox_fixture.h"

#include <optional>
#include <string>
#include <vector>

namespace kelbrook::test {
namespace {

// The sandbox's routing answered without HTTP, so that any method and any body can be sent: which
// refusal a request gets when several would apply.
class SandboxRoutesTest : public ::testing::Test {
protected:
    // The Authorization header of a fresh sign-in.
    std::string bearer(const std::string& identifier)
    {
        SandboxRequest request;
        request.method = "POST";
        request.path = "/auth/login";
        // The request body is text, so the sign-in object is serialised with dump(), while the
        // reply body below is read as JSON.
        request.body = Json{{"identifier", identifier}, {"password", SandboxShop::password(identifier)}}.dump();
        const SandboxReply reply = state.handle(request);
        // Any status other than 200 throws. A failed sign-in therefore stops the test at setup
        // instead of feeding a bad token into every case.
        if (reply.status != 200)
            throw std::logic_error(identifier + " cannot sign in");
        // The token sits under data.access_token and is sent in the Authorization header form the
        // routing expects.
        return "Bearer " + reply.body["data"]["access_token"].get<std::string>();
    }

    // Each test gets a fresh state built from the seed, so tokens and changes made in one test
    // stay in that test.
    SandboxState state{SandboxShop::seed()};
};

TEST_F(SandboxRoutesTest, RefusesByTokenThenShopOrPlatformThenMethodThenPathThenBody)
{
    const std::string counter = bearer(oneShopAccount);
    const std::string operatorToken = bearer(fullOperatorAccount);
    // `noShop` leaves companyId empty, which models a request with no X-Company-Id; `shop` picks
    // shop "1", which the counter account belongs to, since the "other method" case with it gets
    // 405 rather than 403.
    const std::optional<std::string> noShop;
    const std::optional<std::string> shop = "1";
    struct Case {
        const char* what;
        std::string method, path, authorization;
        std::optional<std::string> companyId;
        std::string body;
        int status;
        std::string message;
    };
    // Pairs of cases show the order of checks. An unknown path with PUT and no token gets 401, not
    // 404 or 405. PUT without a shop gets 403 before 405. A non-JSON POST to /rentals gets 404, so
    // the path is checked before the body. A "[1]" body on a missing rental gets 422 before the
    // rental's 404. An empty id segment is an unknown page, while "7/8" is read as a rental id.
    const std::vector<Case> cases = {
        {"sign-in with GET", "GET", "/auth/login", "", noShop, "", 405, "Sign in with POST."},
        {"sign-in body not an object", "POST", "/auth/login", "", noShop, "[1]", 422,
         "Send the identifier and the password as a JSON object."},
        {"sign-out with GET, no token", "GET", "/auth/logout", "", noShop, "", 401, "Sign in first."},
        {"sign-out with GET", "GET", "/auth/logout", counter, noShop, "", 405, "Sign out with POST."},
        {"platform page with POST, no token", "POST", "/platform/dashboard", "", noShop, "{}", 401, "Sign in first."},
        {"platform page with POST", "POST", "/platform/dashboard", counter, noShop, "{}", 405,
         "The platform pages are read with GET."},
        {"unknown platform page, operator", "GET", "/platform/nothing", operatorToken, noShop, "", 404,
         "There is no such platform page."},
        {"unknown platform page, shop account", "GET", "/platform/nothing", counter, noShop, "", 403,
         "This account is not a platform operator."},
        {"/platform itself is a shop path", "GET", "/platform", operatorToken, noShop, "", 403, "Choose a shop first."},
        {"unknown path and method, no token", "PUT", "/nowhere", "", shop, "", 401, "Sign in first."},
        {"other method, no shop", "PUT", "/rentals", counter, noShop, "", 403, "Choose a shop first."},
        {"other method", "PUT", "/rentals", counter, shop, "", 405, "This service answers GET and POST only."},
        {"POST to a list, body not JSON", "POST", "/rentals", counter, shop, "not json", 404, "There is no such page."},
        {"GET of a POST path", "GET", "/sync/drafts", counter, shop, "", 404, "There is no such page."},
        {"transition without a rental id", "POST", "/rentals//transition", counter, shop, "{}", 404,
         "There is no such page."},
        {"transition of an id with a slash", "POST", "/rentals/7/8/transition", counter, shop, "{}", 404,
         "There is no such rental in this shop."},
        {"transition body checked before the rental", "POST", "/rentals/424242/transition", counter, shop, "[1]", 422,
         "Send a JSON object."},
        {"customer body not an object", "POST", "/customers", counter, shop, "not json", 422, "Send a JSON object."},
        {"tool body empty", "POST", "/ai/tools", counter, shop, "", 422, "Send a JSON object."},
        {"draft body checked before its key", "POST", "/sync/drafts", counter, shop, "null", 422,
         "Send a JSON object."},
        {"draft without a key", "POST", "/sync/drafts", counter, shop, "{}", 400,
         "Send every draft with an Idempotency-Key."},
        {"report without a code", "GET", "/reports/", counter, shop, "", 404, "There is no such report."},
    };
    for (const Case& c : cases) {
        // Labels any failure in this iteration with the case's name, so a mismatch points at its
        // row.
        SCOPED_TRACE(c.what);
        SandboxRequest request;
        request.method = c.method;
        request.path = c.path;
        request.authorization = c.authorization;
        request.companyId = c.companyId;
        request.body = c.body;
        const SandboxReply reply = state.handle(request);
        EXPECT_EQ(reply.status, c.status);
        // value("message", "") gives an empty string when the reply has no message, so a reply
        // without one shows as a mismatch instead of throwing.
        EXPECT_EQ(reply.body.value("message", ""), c.message);
    }
}

} // namespace
} // namespace kelbrook::test
