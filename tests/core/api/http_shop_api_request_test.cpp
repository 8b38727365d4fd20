// The request layer of HttpShopApi against real servers on 127.0.0.1: what arrives at the server, how
// answers become values or ApiException, charsets, and the failures of the exchange itself.

#include "core/api/http_shop_api.h"

#include "core/api/api_exception.h"
#include "support/compressed_text.h"
#include "support/loopback_server.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>

using namespace kelbrook;
using namespace kelbrook::test;
using namespace std::chrono_literals;

namespace {

// Message carried by ApiException when the exchange fails (status 0) and when an error status
// comes with no usable message, such as an empty 404, an HTML 403 or a JSON array on 500.
const std::string unreachable = "The shop could not be reached.";
// Message for answers that arrive but cannot be used: a 2xx body that is not JSON (reported as
// status 500), or a 302.
const std::string unexpected = "The shop returned an unexpected response.";

// The cases below expect the first field as the bearer token and the third as the X-Company-Id
// header.
const ShopSession session{"session-token", "Asha", "company-7", "Kelbrook Pune"};

// What a call came to: a value, an ApiException, or another failure.
struct Outcome {
    // The order of alternatives fixes what each index means: 0 value, 1 ApiException, 2 any other
    // failure's what() text. Reordering them would silently swap the predicates below.
    std::variant<Json, ApiException, std::string> result = Json();

    bool isValue() const { return result.index() == 0; }
    bool isApiException() const { return result.index() == 1; }
    bool isOtherFailure() const { return result.index() == 2; }
    const Json& value() const { return std::get<0>(result); }
    const ApiException& apiException() const { return std::get<1>(result); }
};

// Lets gtest print an Outcome in failure messages, so a wrong kind of result shows what actually
// came back.
std::ostream& operator<<(std::ostream& out, const Outcome& outcome)
{
    if (outcome.isValue())
        return out << "value " << outcome.value().dump();
    if (outcome.isApiException())
        return out << "ApiException " << outcome.apiException().status() << " " << outcome.apiException().message();
    return out << "other failure: " << std::get<2>(outcome.result);
}

// Runs the request to completion and sorts its end into an Outcome. Handlers are tried in order,
// so ApiException and TaskTimedOut must precede std::exception. TaskTimedOut is rethrown so a hung
// call fails the test instead of passing as an ordinary failure.
Outcome call(HttpShopApi& api, std::string method, std::string path, ShopRequestOptions options = {})
{
    try {
        return {runTask(api._request(std::move(method), std::move(path), std::move(options)))};
    } catch (const ApiException& e) {
        return {e};
    } catch (const TaskTimedOut&) {
        throw;
    } catch (const std::exception& e) {
        return {std::string(e.what())};
    }
}

// ASSERT_TRUE returns only from this helper, so a case loop in the caller carries on to its next
// case; label names the case in every message.
void expectApiException(const Outcome& outcome, int status, const std::string& message, const std::string& label = {})
{
    ASSERT_TRUE(outcome.isApiException()) << label << ": " << outcome;
    EXPECT_EQ(outcome.apiException().status(), status) << label;
    EXPECT_EQ(outcome.apiException().message(), message) << label;
}

} // namespace

// ---- What the server receives ------------------------------------------------------------------

TEST(HttpShopApiRequest, SendsTheHeadersOfTheTable)
{
    // Every case requires a value, so the server's default answer must decode as one.
    LoopbackServer server;
    HttpShopApi api(server.baseUrl());

    // An empty expected string means the header must be absent: its count must be 0 and header()
    // must give back "".
    struct Case {
        const char* name;
        std::string method;
        ShopRequestOptions options;
        std::string authorization;  // "" = no header
        std::string companyId;      // "" = no header
        std::string contentType;    // "" = no header
        std::string idempotencyKey; // "" = no header
        std::string body;
    };
    const Json body = Json::parse(R"({"status":"ACTIVE","note":"\u0928\u092f\u093e","amount_paise":1250})");
    const std::string bodyText =
        "{\"status\":\"ACTIVE\",\"note\":\"\xE0\xA4\xA8\xE0\xA4\xAF\xE0\xA4\xBE\",\"amount_paise\":1250}";
    // Rules the table pins: an explicit access token replaces the session's token in
    // Authorization, but X-Company-Id still comes from the session. Content-Type appears only when
    // a body is given, even an empty object. Idempotency-Key appears only when set.
    const Case cases[] = {
        {"GET, nothing", "GET", {}, "", "", "", "", ""},
        {"GET with the session", "GET", {.session = session}, "Bearer session-token", "company-7", "", "", ""},
        {"GET with a token", "GET", {.accessToken = "platform-token"}, "Bearer platform-token", "", "", "", ""},
        {"token wins over the session's",
         "GET",
         {.accessToken = "explicit", .session = session},
         "Bearer explicit",
         "company-7",
         "",
         "",
         ""},
        {"POST with body, session and key",
         "POST",
         {.body = body, .idempotencyKey = "0190f3a2-key", .session = session},
         "Bearer session-token",
         "company-7",
         "application/json",
         "0190f3a2-key",
         bodyText},
        {"POST with body only", "POST", {.body = body}, "", "", "application/json", "", bodyText},
        {"POST without body, with a token", "POST", {.accessToken = "t"}, "Bearer t", "", "", "", ""},
        {"POST of an empty object", "POST", {.body = Json::object()}, "", "", "application/json", "", "{}"},
    };
    for (const Case& c : cases) {
        // Cleared per case so the request count and lastRequest belong to this case alone.
        server.clearRequests();
        const Outcome outcome = call(api, c.method, "/rentals", c.options);
        ASSERT_TRUE(outcome.isValue()) << c.name << ": " << outcome;
        ASSERT_EQ(server.requestCount(), 1u) << c.name;
        const RecordedRequest r = server.lastRequest();
        EXPECT_EQ(r.method, c.method) << c.name;
        // The server's base URL evidently carries the /api/v1 prefix, so "/rentals" is appended
        // after it.
        EXPECT_EQ(r.target, "/api/v1/rentals") << c.name;
        EXPECT_EQ(r.headerCount("Accept"), 1u) << c.name;
        EXPECT_EQ(r.header("Accept"), "application/json") << c.name;
        // The pairs hold references to the current case's strings, which live as long as this loop
        // iteration.
        const std::pair<const char*, const std::string&> expected[] = {{"Authorization", c.authorization},
                                                                       {"X-Company-Id", c.companyId},
                                                                       {"Content-Type", c.contentType},
                                                                       {"Idempotency-Key", c.idempotencyKey}};
        for (const auto& [name, value] : expected) {
            EXPECT_EQ(r.headerCount(name), value.empty() ? 0u : 1u) << c.name << " " << name;
            EXPECT_EQ(r.header(name), value) << c.name << " " << name;
        }
        EXPECT_EQ(r.body, c.body) << c.name;
        if (c.method == "POST") { // a body-less POST says it has no body rather than leaving the server waiting
            // For "POST without body, with a token" the body is empty, so this expects
            // "Content-Length: 0".
            EXPECT_EQ(r.header("Content-Length"), std::to_string(c.body.size())) << c.name;
        }
        // No case ever sends a Cookie header, even with a session.
        EXPECT_FALSE(r.hasHeader("Cookie")) << c.name;
    }
}

TEST(HttpShopApiRequest, FollowsNoRedirectAndKeepsNoCookies)
{
    LoopbackServer server;
    HttpShopApi api(server.baseUrl());

    // The Location points at another port and the answer also sets a cookie; both must be ignored.
    server.respond(
        {302, "", std::nullopt, {{"Location", "http://127.0.0.1:9/elsewhere"}, {"Set-Cookie", "sid=abc; Path=/"}}});
    const Outcome redirected = call(api, "GET", "/shop", {.session = session});
    // Not followed, and not a success either: the service did not do what was asked.
    expectApiException(redirected, 302, unexpected);
    // A single recorded request shows the redirect was not followed.
    EXPECT_EQ(server.requestCount(), 1u);

    // A second call on the same client checks that the earlier Set-Cookie was not stored and
    // replayed.
    server.respond({200, R"({"data":{}})"});
    call(api, "GET", "/shop", {.session = session});
    EXPECT_FALSE(server.lastRequest().hasHeader("Cookie"));
}

TEST(HttpShopApiRequest, JoinsBaseAndPathWithOneSlash)
{
    // Joining rule: one slash between base and path, whether the base ends with one, the path
    // starts with one, both or neither. When both do, exactly one slash is dropped, so "//rentals"
    // keeps a double slash. Percent escapes in the query pass through toEncoded unchanged.
    const struct {
        std::string base;
        std::string path;
        std::string expected;
    } cases[] = {
        {"http://127.0.0.1:8000/api/v1", "/rentals", "http://127.0.0.1:8000/api/v1/rentals"},
        {"http://127.0.0.1:8000/api/v1/", "/rentals", "http://127.0.0.1:8000/api/v1/rentals"},
        {"http://127.0.0.1:8000/api/v1", "rentals", "http://127.0.0.1:8000/api/v1/rentals"},
        {"http://127.0.0.1:8000/api/v1/", "rentals", "http://127.0.0.1:8000/api/v1/rentals"},
        {"http://127.0.0.1:8000/api/v1/", "//rentals", "http://127.0.0.1:8000/api/v1//rentals"}, // only one dropped
        {"http://127.0.0.1:8000", "/reports/daily", "http://127.0.0.1:8000/reports/daily"},
        {"http://127.0.0.1:8000/api/v1", "/equipment?q=JCB%20300%2B%26x%3D1%E0%A4%85",
         "http://127.0.0.1:8000/api/v1/equipment?q=JCB%20300%2B%26x%3D1%E0%A4%85"},
        {"http://127.0.0.1:8000/api/v1", "/rentals/r-12/transition",
         "http://127.0.0.1:8000/api/v1/rentals/r-12/transition"},
    };
    for (const auto& c : cases) {
        HttpShopApi api(c.base);
        EXPECT_EQ(api._uri(c.path).toEncoded().toStdString(), c.expected) << c.base << " + " << c.path;
    }
    // A default-constructed client points at this local base.
    EXPECT_EQ(HttpShopApi().baseUrl(), "http://127.0.0.1:8000/api/v1");

    // The query string arrives as the caller encoded it.
    LoopbackServer server;
    // The trailing slash on the base exercises the join against a real server; the target must
    // show a single slash.
    HttpShopApi api(server.baseUrl() + "/");
    call(api, "GET", "/equipment?q=JCB%20300%2B%26x%3D1", {.session = session});
    EXPECT_EQ(server.lastRequest().target, "/api/v1/equipment?q=JCB%20300%2B%26x%3D1");
}

TEST(HttpShopApiRequest, APathThatIsNoAddressFailsBeforeSending)
{
    LoopbackServer server;
    HttpShopApi api(server.baseUrl());
    // A raw space, an escape with non-hex digits and a bare '|' each make _uri throw
    // std::invalid_argument. Through call the same path ends as an other failure, not
    // ApiException.
    for (const char* path : {"/equipment?q=JCB 300", "/a%zz", "/a|b"}) {
        EXPECT_THROW(api._uri(path), std::invalid_argument) << path;
        const Outcome outcome = call(api, "GET", path, {.session = session});
        EXPECT_TRUE(outcome.isOtherFailure()) << path << ": " << outcome;
    }
    // Port 99999 is beyond the 16-bit port range, so even a well-formed path cannot make an
    // address from this base.
    HttpShopApi badBase("http://127.0.0.1:99999/api");
    EXPECT_THROW(badBase._uri("/rentals"), std::invalid_argument);
    // None of the rejected calls reached the server: they failed before any connection.
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST(HttpShopApiRequest, RefusesHeaderValuesThatCouldEndTheLine)
{
    LoopbackServer server;
    HttpShopApi api(server.baseUrl());
    // A CR or LF in a header value would end the header line early. Each case puts one (or a NUL)
    // into a different header: Authorization via the session, X-Company-Id, Authorization via the
    // token, Idempotency-Key.
    const ShopSession injected{"tok\r\nX-Evil: 1", "Asha", "company-7", "Shop"};
    const ShopSession badCompany{"tok", "Asha", "c\n7", "Shop"};
    const ShopRequestOptions cases[] = {{.session = injected},
                                        {.session = badCompany},
                                        {.accessToken = std::string("a\0b", 3)},
                                        {.idempotencyKey = "k\r"}};
    for (const auto& options : cases) {
        const Outcome outcome = call(api, "GET", "/rentals", options);
        ASSERT_TRUE(outcome.isOtherFailure()) << outcome;
        // The failure text must not echo the token's value. For the NUL case "tok" is absent
        // anyway, so that case checks only the kind of failure.
        EXPECT_EQ(std::get<2>(outcome.result).find("tok"), std::string::npos); // never the token itself
    }
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST(HttpShopApiRequest, ABodyThatIsNotJsonTextFailsBeforeSending)
{
    LoopbackServer server;
    HttpShopApi api(server.baseUrl());
    // The name's bytes are not UTF-8, so the body cannot be written as JSON text; the call must
    // fail without connecting.
    const Outcome outcome =
        call(api, "POST", "/customers", {.body = Json{{"full_name", "\xFF\xFE"}}, .session = session});
    EXPECT_TRUE(outcome.isOtherFailure()) << outcome;
    EXPECT_EQ(server.requestCount(), 0u);
}

// ---- Status handling ---------------------------------------------------------------------------

TEST(HttpShopApiRequest, TurnsStatusAndBodyIntoAValueOrApiException)
{
    LoopbackServer server;
    HttpShopApi api(server.baseUrl());
    // When value is set the case must succeed with exactly that JSON; otherwise it must end in an
    // ApiException with status and message.
    struct Case {
        const char* name;
        ScriptedResponse response;
        std::optional<Json> value; // else the ApiException below
        int status = 0;
        std::string message = {};
    };
    // Rules: any 2xx with a JSON body yields that value whatever the Content-Type, and an empty
    // body yields {}. A blank-only body, non-JSON, truncated JSON or a number that overflows
    // double ends as unexpected with status 500. Error statuses keep their own code. Their message
    // comes from the first field error when "errors" is present, else "message", else unreachable.
    // For example, 422 with message "Invalid." and errors.mobile ["Mobile is taken."] gives
    // "Mobile is taken.". Unusual codes like 418 and 599 are treated as errors too.
    const Case cases[] = {
        {"object", {200, R"({"data":{"id":1,"b":2}})"}, Json::parse(R"({"data":{"id":1,"b":2}})")},
        {"array", {201, R"([1,{"a":null}])"}, Json::parse(R"([1,{"a":null}])")},
        {"text", {200, R"("done")"}, Json("done")},
        {"number", {202, "12.5"}, Json(12.5)},
        {"empty body", {200, ""}, Json::object()},
        {"empty body, not json type", {200, "", "text/html"}, Json::object()},
        {"JSON sent as text/plain", {200, R"({"a":1})", "text/plain"}, Json::parse(R"({"a":1})")},
        {"blanks are not empty", {200, "  \n "}, std::nullopt, 500, unexpected},
        {"not json", {200, "<html>ok</html>", "text/html"}, std::nullopt, 500, unexpected},
        {"truncated json", {200, R"({"data":)"}, std::nullopt, 500, unexpected},
        {"number beyond double", {200, "1e400"}, std::nullopt, 500, unexpected},
        {"404 empty", {404, "", std::nullopt}, std::nullopt, 404, unreachable},
        {"422 with errors",
         {422, R"({"message":"Invalid.","errors":{"mobile":["Mobile is taken."]}})"},
         std::nullopt,
         422,
         "Mobile is taken."},
        {"409 with message",
         {409, R"({"message":"Rental already returned."})"},
         std::nullopt,
         409,
         "Rental already returned."},
        {"401", {401, R"({"message":"Token expired."})"}, std::nullopt, 401, "Token expired."},
        {"403 html", {403, "<h1>Forbidden</h1>", "text/html"}, std::nullopt, 403, unreachable},
        {"500 json array", {500, R"(["boom"])"}, std::nullopt, 500, unreachable},
        {"503 blanks", {503, "   "}, std::nullopt, 503, unreachable},
        {"400 bare text", {400, R"("bad")"}, std::nullopt, 400, unreachable},
        {"418 unusual status", {418, R"({"message":"Teapot."})"}, std::nullopt, 418, "Teapot."},
        {"599 unusual status", {599, R"({"message":"Odd."})"}, std::nullopt, 599, "Odd."},
    };
    for (const Case& c : cases) {
        // respond sets the answer for the next request, so each case meets a fresh response.
        server.respond(c.response);
        const Outcome outcome = call(api, "GET", "/rentals", {.session = session});
        if (c.value) {
            ASSERT_TRUE(outcome.isValue()) << c.name << ": " << outcome;
            EXPECT_EQ(outcome.value(), *c.value) << c.name;
            EXPECT_EQ(outcome.value().dump(), c.value->dump()) << c.name; // member order kept
        } else {
            expectApiException(outcome, c.status, c.message, c.name);
        }
    }
}

TEST(HttpShopApiRequest, Status204IsAnEmptyObjectWhateverTheBody)
{
    // The head announces JSON and 9 body bytes, exactly the length of "not json!", so the body is
    // well framed; only the 204 status decides the result.
    RawSocketServer server({RawStep::send("HTTP/1.1 204 No Content\r\nContent-Type: application/json\r\n"
                                          "Content-Length: 9\r\nConnection: close\r\n\r\nnot json!"),
                            RawStep::close()});
    HttpShopApi api(server.baseUrl());
    const Outcome outcome = call(api, "POST", "/rentals/1/transition", {.body = Json::object(), .session = session});
    ASSERT_TRUE(outcome.isValue()) << outcome;
    EXPECT_EQ(outcome.value(), Json::object());
}

// ---- Charsets ----------------------------------------------------------------------------------

TEST(DecodeResponseBody, PicksTheCharsetFromTheContentType)
{
    // UTF-8 decoding leaves these two bytes as they are; Latin-1 decoding turns each byte into its
    // own character, so two bytes become four in UTF-8.
    const std::string utf8Bytes = "\xC3\xA9";        // "é" in UTF-8
    const std::string asLatin1 = "\xC3\x83\xC2\xA9"; // the same two bytes read as Latin-1: "Ã©"
    // Rules: media type and parameter names compare case-insensitively, surrounding blanks and a
    // trailing ';' are allowed, and the charset value may be quoted. A body is read as UTF-8 when
    // the type is application/json with no charset, or when the charset is a registered UTF-8 name
    // ("utf-8", "csUTF8"), even on text/plain. Everything else falls back to Latin-1: no header,
    // other types, Latin-1 aliases, unknown or unregistered names. The charset is found even after
    // another parameter.
    const struct {
        std::optional<std::string> contentType;
        std::string expected;
    } cases[] = {
        {"application/json", "\xC3\xA9"},
        {"Application/JSON", "\xC3\xA9"},
        {" application/json ", "\xC3\xA9"},
        {"application/json;", "\xC3\xA9"},
        {"application/json; charset=utf-8", "\xC3\xA9"},
        {"application/json;charset=UTF-8", "\xC3\xA9"},
        {"application/json; CHARSET=\"Utf-8\"", "\xC3\xA9"},
        {"text/plain; charset=csUTF8", "\xC3\xA9"},
        {"text/plain", asLatin1},
        {std::nullopt, asLatin1},
        {"application/octet-stream", asLatin1},
        {"application/problem+json", asLatin1},
        {"application/json; charset=iso-8859-1", asLatin1},
        {"application/json; charset=Latin1", asLatin1},
        {"text/html; charset=ISO_8859-1:1987", asLatin1},
        {"text/html; charset=l1", asLatin1},
        {"text/html; charset=IBM819", asLatin1},
        {"text/html; charset=CP819", asLatin1},
        {"text/html; charset=csISOLatin1", asLatin1},
        {"text/html; charset=iso-ir-100", asLatin1},
        {"application/json; charset=windows-1252", asLatin1}, // unknown charset: Latin-1
        {"application/json; charset=utf8", asLatin1},         // not a registered name
        {"application/json; charset=utf-16", asLatin1},
        {"application/json; boundary=x; charset=utf-8", "\xC3\xA9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeResponseBody(c.contentType, utf8Bytes), c.expected) << c.contentType.value_or("(none)");

    // Registered names for US-ASCII, plus the unregistered "ascii" for contrast.
    for (const char* ascii : {"US-ASCII", "us-ascii", "ascii", "ANSI_X3.4-1968", "ANSI_X3.4-1986", "iso-ir-6",
                              "ISO_646.irv:1991", "ISO646-US", "us", "IBM367", "cp367", "csASCII"}) {
        const std::string contentType = std::string("text/plain; charset=") + ascii;
        if (std::string_view(ascii) == "ascii") { // not a registered name: falls back to Latin-1
            EXPECT_EQ(decodeResponseBody(contentType, utf8Bytes), asLatin1);
            continue;
        }
        // Pure ASCII bytes pass through unchanged under an ASCII charset.
        EXPECT_EQ(decodeResponseBody(contentType, "plain {}"), "plain {}") << ascii;
        // Any byte above 0x7F is an error under an ASCII charset rather than being carried
        // through.
        EXPECT_THROW(decodeResponseBody(contentType, utf8Bytes), ResponseDecodeError) << ascii;
    }
}

TEST(DecodeResponseBody, IsStrictAboutBadBytesAndBadMediaTypes)
{
    // Each string breaks UTF-8 in a different way, down to a multi-byte sequence cut off at the
    // end of otherwise valid text; all must throw rather than be repaired.
    for (const char* bad : {"\xFF", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "ok \xE0\xA4"})
        EXPECT_THROW(decodeResponseBody(std::string("application/json"), bad), ResponseDecodeError);
    EXPECT_EQ(decodeResponseBody(std::string("text/plain"), "\xFF"), "\xC3\xBF"); // Latin-1 reads every byte

    // Malformed headers: empty, no slash, an empty type or subtype, a space inside, a charset with
    // no '=' or empty value, an unclosed quote, a list of types, and a stray trailing word. Each
    // is an error, not a fallback to Latin-1.
    for (const char* notMediaType :
         {"", "json", "application/", "/json", "application json", "application/json; charset",
          "application/json; charset=", "application/json; charset=\"utf-8", "application/json, text/plain",
          "application/json x"})
        EXPECT_THROW(decodeResponseBody(std::string(notMediaType), "{}"), ResponseDecodeError) << notMediaType;
}

TEST(HttpShopApiRequest, DecodesBodiesByTheirCharset)
{
    LoopbackServer server;
    HttpShopApi api(server.baseUrl());
    // Under application/json these bytes must arrive in the value unchanged.
    const std::string body = "{\"name\":\"\xC3\xA9\xE0\xA4\x85\"}"; // "éअ" in UTF-8

    server.respond({200, body, "application/json"});
    Outcome outcome = call(api, "GET", "/shop", {.session = session});
    ASSERT_TRUE(outcome.isValue()) << outcome;
    EXPECT_EQ(outcome.value()["name"], "\xC3\xA9\xE0\xA4\x85");

    // Under text/plain the single byte 0xE9 is read as Latin-1 and comes out as the two-byte UTF-8
    // form.
    server.respond({200, "{\"name\":\"\xE9\"}", "text/plain"}); // Latin-1 "é"
    outcome = call(api, "GET", "/shop", {.session = session});
    ASSERT_TRUE(outcome.isValue()) << outcome;
    EXPECT_EQ(outcome.value()["name"], "\xC3\xA9");

    server.respond({200, "{\"name\":\"\xE9\"}", "application/json; charset=iso-8859-1"});
    outcome = call(api, "GET", "/shop", {.session = session});
    ASSERT_TRUE(outcome.isValue()) << outcome;
    EXPECT_EQ(outcome.value()["name"], "\xC3\xA9");

    // Error bodies go through the same decoding, so the message of the ApiException is UTF-8 too.
    server.respond({422, "{\"message\":\"Caf\xE9 closed.\"}", "text/plain; charset=ISO-8859-1"});
    expectApiException(call(api, "GET", "/shop", {.session = session}), 422, "Caf\xC3\xA9 closed.");

    // Undecodable bodies and headers that are not media types are not the service's answer.
    const ScriptedResponse failures[] = {
        {200, "{\"name\":\"\xFF\"}", "application/json"},
        {200, body, "application/json; charset=us-ascii"},
        {404, "{\"message\":\"\xFF\"}", "application/json"},
        {200, "{}", "not a media type"},
    };
    for (const auto& response : failures) {
        server.respond(response);
        outcome = call(api, "GET", "/shop", {.session = session});
        // Every failure case sets a Content-Type, so dereferencing it here is sound.
        EXPECT_TRUE(outcome.isOtherFailure()) << *response.contentType << ": " << outcome;
    }
}

TEST(HttpShopApiRequest, ReadsABodyWithoutContentTypeAsLatin1)
{
    const std::string body = "{\"name\":\"\xC3\xA9\"}";
    // The head has no Content-Type, so the UTF-8 body is read as Latin-1 and each of its two bytes
    // becomes a character of its own.
    RawSocketServer server({RawStep::send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size())
                                          + "\r\nConnection: close\r\n\r\n" + body),
                            RawStep::close()});
    HttpShopApi api(server.baseUrl());
    const Outcome outcome = call(api, "GET", "/shop", {.session = session});
    ASSERT_TRUE(outcome.isValue()) << outcome;
    EXPECT_EQ(outcome.value()["name"], "\xC3\x83\xC2\xA9");
}

TEST(HttpShopApiRequest, ReadsACompressedBodyWhole)
{
    // {"data":{"id":1}} compressed with gzip: the announced length is that of the compressed bytes.
    const std::string gzipped("\x1F\x8B\x08\x00\x00\x00\x00\x00\x02\x03\xAB\x56\x4A\x49\x2C\x49\x54\xB2\xAA\x56"
                              "\xCA\x4C\x51\xB2\x32\xAC\xAD\x05\x00\xE2\xB4\xB0\xC8\x11\x00\x00\x00",
                              37);
    // Content-Length matches the 37 compressed bytes, not the inflated text; the client must
    // inflate after reading them all.
    RawSocketServer server(
        {RawStep::send("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Encoding: gzip\r\n"
                       "Content-Length: 37\r\nConnection: close\r\n\r\n"
                       + gzipped),
         RawStep::close()});
    HttpShopApi api(server.baseUrl());
    const Outcome outcome = call(api, "GET", "/shop", {.session = session});
    ASSERT_TRUE(outcome.isValue()) << outcome;
    EXPECT_EQ(outcome.value(), Json::parse(R"({"data":{"id":1}})"));
}

// The text compressed with gzip (deflate when asked), at the best compression.
std::string compressed(const std::string& text, bool gzip = true) { return compressedText(text, gzip); }

// A list envelope of count customers in compact form.
std::string customerEnvelope(int count)
{
    // The opening brace and "data" member start the text; the loop adds the array items.
    std::string text = R"({"data":[)";
    for (int i = 0; i < count; ++i) {
        // A comma goes before every item but the first, so the array stays valid JSON.
        if (i > 0)
            text += ',';
        text += R"({"id":)" + std::to_string(i) + R"(,"name":"Customer number )" + std::to_string(i * 7919)
                + R"(","city":"Pune"})";
    }
    // total equals count, and the closing braces complete the object opened at the start.
    return text + R"(],"meta":{"total":)" + std::to_string(count) + "}}";
}

// Head for a compressed 200 answer. Connection: close lets the scripted server end the exchange by
// closing once the body is sent. length must be the compressed size.
std::string compressedHead(const std::string& coding, std::size_t length)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Encoding: " + coding
           + "\r\nContent-Length: " + std::to_string(length) + "\r\nConnection: close\r\n\r\n";
}

// A compressed list is inflated as it comes: its first objects are told while the rest of it is
// still on its way, and the list read whole is the list sent.
TEST(HttpShopApiRequest, TellsACompressedListsFirstObjectsBeforeItsLastBytesArrive)
{
    const std::string text = customerEnvelope(600);
    for (const bool gzip : {true, false}) {
        SCOPED_TRACE(gzip ? "gzip" : "deflate");
        const std::string body = compressed(text, gzip);
        // The first half is sent at once and the rest only after a 1.5 s pause, so the callback's
        // timing shows which half it was fed from.
        const std::size_t half = body.size() / 2;
        RawSocketServer server(
            {RawStep::send(compressedHead(gzip ? "gzip" : "deflate", body.size()) + body.substr(0, half)),
             RawStep::wait(1500ms), RawStep::send(body.substr(half)), RawStep::close()});
        HttpShopApi api(server.baseUrl());
        // Held by shared_ptr so the callback's captures stay valid wherever and whenever it runs.
        // The mutex guards them because the callback may run on another thread.
        auto told = std::make_shared<std::optional<JsonObjectList>>();
        auto toldAt = std::make_shared<std::chrono::steady_clock::time_point>();
        auto mutex = std::make_shared<std::mutex>();
        FirstObjects tell = [told, toldAt, mutex](JsonObjectList first) {
            const std::lock_guard lock(*mutex);
            // A second call would overwrite the first list; the test requires exactly one.
            EXPECT_FALSE(told->has_value()) << "told twice";
            *told = std::move(first);
            *toldAt = std::chrono::steady_clock::now();
        };
        const JsonObjectList all = runTask(api.getListTellingFirst(session, "/customers", tell));
        const auto readAt = std::chrono::steady_clock::now();

        const JsonObjectList expected = *readDataArrayObjects(text);
        EXPECT_EQ(all, expected);
        const std::lock_guard lock(*mutex);
        ASSERT_TRUE(told->has_value());
        // Exactly firstObjectsCount objects are told, and each must match the text of the
        // corresponding object in the full list.
        ASSERT_EQ((*told)->size(), firstObjectsCount);
        for (std::size_t i = 0; i < firstObjectsCount; ++i)
            EXPECT_EQ((*told)->text(i), expected.text(i));
        // 1000 ms of the 1500 ms pause leaves room for scheduling delays while still showing the
        // objects came before the second half was sent.
        EXPECT_GE(readAt - *toldAt, 1000ms); // told from the first half, not once the rest was in
    }
}

// A list is told whole, once, on the thread that read it, before the call ends: a compressed one
// by the job that inflated it, a long plain one away from the window's thread, a short one where
// it arrived. A list that is refused is never told, and the call fails as it did.
TEST(HttpShopApiRequest, TellsTheWholeListOnTheThreadThatReadIt)
{
    const std::string longText = customerEnvelope(3000); // beyond what is read where it arrives
    const std::string shortText = customerEnvelope(20);
    // The trailing comma makes this list invalid JSON. notUtf8 carries a 0xE9 byte, which is not
    // UTF-8 under application/json.
    const std::string refused = R"({"data":[{"id":1},{"id":2,}]})";
    const std::string notUtf8 = R"({"data":[{"id":1,"name":"caf)" + std::string("\xE9") + R"("}]})";
    struct Case {
        const char* name;
        std::string coding; // empty: sent as it is
        std::string text;
        // true when whenRead is expected on a thread other than the test's own.
        bool offTheWindow;
        const char* failure; // nullptr: the list is read
    };
    const Case cases[] = {
        {"gzip", "gzip", longText, true, nullptr},
        {"deflate", "deflate", longText, true, nullptr},
        {"short gzip", "gzip", shortText, true, nullptr},
        {"long plain", "", longText, true, nullptr},
        {"short plain", "", shortText, false, nullptr},
        {"refused gzip", "gzip", refused, true, "ApiException"},
        {"refused plain", "", refused, false, "ApiException"},
        {"gzip not UTF-8", "gzip", notUtf8, true, "ResponseDecodeError"},
    };
    // The test's own thread stands for the window's thread in the offTheWindow check.
    const std::thread::id window = std::this_thread::get_id();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string body = c.coding.empty() ? c.text : compressed(c.text, c.coding == "gzip");
        const std::string head = c.coding.empty() ? "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                                    "Content-Length: "
                                                        + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n"
                                                  : compressedHead(c.coding, body.size());
        RawSocketServer server({RawStep::send(head + body), RawStep::close()});
        HttpShopApi api(server.baseUrl());
        // Shared with whenRead; times counts calls so a repeated or missing call is caught.
        struct Told {
            std::mutex mutex;
            int times = 0;
            std::thread::id thread;
            std::optional<JsonObjectList> list;
        };
        auto told = std::make_shared<Told>();
        ListReading reading;
        reading.whenRead = [told](const JsonObjectList& objects) {
            const std::lock_guard lock(told->mutex);
            ++told->times;
            told->thread = std::this_thread::get_id();
            told->list = objects;
        };
        // A refused list must end the call with its own kind of error: invalid JSON as
        // ApiException 500, an undecodable body as ResponseDecodeError. whenRead must not have run
        // in either case.
        if (c.failure) {
            try {
                runTask(api.getListReading(session, "/customers", std::move(reading)));
                ADD_FAILURE() << "the list was read";
            } catch (const ApiException& e) {
                EXPECT_STREQ(c.failure, "ApiException");
                EXPECT_EQ(e.status(), 500);
            } catch (const ResponseDecodeError&) {
                EXPECT_STREQ(c.failure, "ResponseDecodeError");
            }
            const std::lock_guard lock(told->mutex);
            EXPECT_EQ(told->times, 0);
            continue;
        }
        // reading was not moved by the failure branch, which ends in continue, so it is still
        // intact here.
        const JsonObjectList all = runTask(api.getListReading(session, "/customers", std::move(reading)));
        EXPECT_EQ(all, *readDataArrayObjects(c.text));
        const std::lock_guard lock(told->mutex);
        EXPECT_EQ(told->times, 1);
        ASSERT_TRUE(told->list.has_value());
        EXPECT_EQ(*told->list, all);
        // Compressed and long plain lists must be told on another thread; a short plain one on the
        // test thread.
        EXPECT_EQ(told->thread != window, c.offTheWindow);
    }
}

// A compressed body that breaks off, that is not compressed data, or that inflates beyond the
// body limit ends the call as unexpected, however it arrives.
TEST(HttpShopApiRequest, ACompressedBodyThatCannotBeInflatedIsUnexpected)
{
    const std::string body = compressed(customerEnvelope(600));
    // 2 << 20 is 2 MiB of 'x', which compresses small but inflates past the 1 << 20 byte (1 MiB)
    // limit given to the client below.
    const std::string bomb = compressed(R"({"data":[],"pad":")" + std::string(2 << 20, 'x') + "\"}");
    struct Case {
        const char* name;
        std::string bytes;
    };
    // "cut short" drops the last 40 bytes yet announces the shorter length, so the transfer itself
    // completes and only inflation fails. "not compressed" sends plain text labelled gzip.
    const Case cases[] = {
        {"cut short", body.substr(0, body.size() - 40)},
        {"not compressed", customerEnvelope(600)},
        {"beyond the limit", bomb},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t half = c.bytes.size() / 2;
        // Splitting each body with a 50 ms pause makes the failure surface while inflating as data
        // arrives, not only on a whole buffer.
        RawSocketServer server({RawStep::send(compressedHead("gzip", c.bytes.size()) + c.bytes.substr(0, half)),
                                RawStep::wait(50ms), RawStep::send(c.bytes.substr(half)), RawStep::close()});
        HttpShopApi api(server.baseUrl(), HttpShopApi::defaultHeadTimeout, HttpShopApi::defaultStallTimeout, 1 << 20);
        try {
            runTask(api.getList(session, "/customers"));
            ADD_FAILURE() << "the list was read";
        } catch (const ApiException& e) {
            // Any other exception type escapes the catch and fails the test, so this also checks
            // the kind of error.
            EXPECT_EQ(e.status(), ApiException::unexpected().status());
        }
    }
}

// ---- Failures of the exchange ------------------------------------------------------------------

TEST(HttpShopApiRequest, GivesUpWhenTheHeadDoesNotComeInTime)
{
    // hold keeps the connection open without ever answering.
    RawSocketServer server({RawStep::hold()});
    HttpShopApi api(server.baseUrl(), 200ms);
    const auto started = std::chrono::steady_clock::now();
    // A timeout counts as an exchange failure: status 0 and the unreachable message.
    expectApiException(call(api, "GET", "/rentals", {.session = session}), 0, unreachable);
    // 150 ms rather than 200 ms leaves slack for timer precision.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 150ms); // waited, not failed at once
    EXPECT_EQ(server.requests().size(), 1u);                      // one attempt, no retry
}

TEST(HttpShopApiRequest, WaitsForTheBodyOnceTheHeadHasCome)
{
    // The head arrives at once; the body only after more than the head time-out.
    RawSocketServer server({RawStep::send("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 18\r\n"
                                          "Connection: close\r\n\r\n{\"data\":"),
                            RawStep::wait(1600ms), RawStep::send("{\"id\":42}}"), RawStep::close()});
    // The head time-out of 1000 ms is shorter than the gap before the body, so the call succeeds
    // only if that time-out stops counting once the head has come.
    HttpShopApi api(server.baseUrl(), 1000ms);
    const Outcome outcome = call(api, "GET", "/shop", {.session = session});
    ASSERT_TRUE(outcome.isValue()) << outcome;
    EXPECT_EQ(outcome.value(), Json::parse(R"({"data":{"id":42}})"));
}

TEST(HttpShopApiRequest, ConnectionFailuresMeanTheShopCouldNotBeReached)
{
    // Every case breaks the exchange itself, so each must end with status 0 and unreachable. This
    // holds even after a 422 head, because the body announced as 100 bytes never arrives whole.
    const struct {
        const char* name;
        std::vector<RawStep> script;
    } cases[] = {
        {"reset mid-body",
         {RawStep::send("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"da"),
          RawStep::wait(50ms), RawStep::reset()}},
        {"closed mid-body",
         {RawStep::send("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"da"),
          RawStep::close()}},
        {"error status reset mid-body",
         {RawStep::send(
              "HTTP/1.1 422 Unprocessable\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"me"),
          RawStep::wait(50ms), RawStep::reset()}},
        {"reset before answering", {RawStep::reset()}},
        {"closed before answering", {RawStep::close()}},
        {"not HTTP", {RawStep::send("SSH-2.0-OpenSSH_9.2\r\n\r\n\x01\x02\x03"), RawStep::close()}},
    };
    for (const auto& c : cases) {
        RawSocketServer server(c.script);
        HttpShopApi api(server.baseUrl());
        expectApiException(call(api, "GET", "/rentals", {.session = session}), 0, unreachable, c.name);
    }

    // A port that refuses connections ends the same way as a broken exchange.
    RefusingPort refusing;
    HttpShopApi api(refusing.baseUrl());
    expectApiException(call(api, "GET", "/rentals", {.session = session}), 0, unreachable, "refused");
}

TEST(HttpShopApiRequest, DestroyingTheClientEndsCallsInFlight)
{
    RawSocketServer server({RawStep::hold()});
    auto api = std::make_unique<HttpShopApi>(server.baseUrl());
    // The request is started but not awaited, so it is in flight when the client is destroyed.
    auto pending = api->_request("GET", "/rentals", {.session = session});
    // Waiting for the server to record the request makes sure the client is destroyed mid-call,
    // not before sending.
    ASSERT_TRUE(waitUntil([&] { return !server.requests().empty(); })); // the request is out
    api.reset();
    try {
        // The 2 s limit makes a call that never ends throw TaskTimedOut, which escapes and fails
        // the test.
        runTask(std::move(pending), 2s);
        ADD_FAILURE() << "the call succeeded";
    } catch (const ApiException& e) {
        EXPECT_EQ(e.status(), 0);
    }
}

TEST(HttpShopApiRequest, SeveralCallsMayBeInFlightAtOnce)
{
    // The server answers the first request only once the second has arrived.
    LoopbackServer server;
    std::mutex mutex;
    std::condition_variable arrived;
    bool secondArrived = false;
    // The handler runs on the server's side, so secondArrived is read and written only under the
    // mutex.
    server.setHandler([&](const RecordedRequest& r) -> ScriptedResponse {
        std::unique_lock lock(mutex);
        if (r.path.ends_with("/second")) {
            secondArrived = true;
            arrived.notify_all();
            return {200, R"({"data":{"n":2}})"};
        }
        // The first request blocks until the second arrives or 5 s pass. Answering n=1 therefore
        // proves both were in flight together; handled one after the other it would answer n=0.
        arrived.wait_for(lock, 5s, [&] { return secondArrived; });
        return {200, secondArrived ? R"({"data":{"n":1}})" : R"({"data":{"n":0}})"};
    });
    HttpShopApi api(server.baseUrl());

    // Both requests are created before either is awaited, so the second can be under way while the
    // first waits.
    auto both = [](HttpShopApi& api) -> QCoro::Task<std::pair<Json, Json>> {
        auto first = api._request("GET", "/first", {.session = session});
        auto second = api._request("GET", "/second", {.session = session});
        Json a = co_await first;
        Json b = co_await second;
        co_return std::pair{std::move(a), std::move(b)};
    };
    const auto [first, second] = runTask(both(api));
    EXPECT_EQ(first["data"]["n"], 1);
    EXPECT_EQ(second["data"]["n"], 2);
}
