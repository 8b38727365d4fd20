// HttpShopApi against servers that misbehave on purpose: connections dropped after the request was
// read, bodies that never end or stall, slow error bodies, redirects and interim answers. One call is
// one attempt, memory is bounded, and no call waits forever.

#include "core/api/http_shop_api.h"

#include "core/api/api_exception.h"
#include "core/database/shop_store.h"
#include "core/records/rental_parties.h"
#include "core/records/shop_record.h"
#include "support/loopback_server.h"
#include "support/run_task.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtGlobal>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

using namespace kelbrook;
using namespace kelbrook::test;
using namespace std::chrono_literals;

namespace {

// Checks that HttpShopApi gives exactly one outcome per call when a server misbehaves on purpose.
// Each Case scripts a fresh RawSocketServer and makes one request through a client with the short
// limits below. call turns the result into an Outcome: the parsed value, the ApiException, or a
// text for a timeout or any other exception. runCases compares that Outcome with the case's
// expected value, or with its status and message, then checks that the server saw one connection
// and at most one request. The last two tests read awkwardly shaped answers with default limits,
// and capture Qt console output from a TLS failure into consoleLines.
const std::string unreachable = "The shop could not be reached.";
const std::string unexpected = "The shop returned an unexpected response.";

// The session sent with every request in this file, both the scripted cases and the shape reads.
const ShopSession session{"session-token", "Asha", "company-7", "Kelbrook Pune"};

// Short limits so that every case ends quickly: the head within 1 s, no body byte missing for more
// than 300 ms, bodies of at most 64 KiB.
constexpr auto headLimit = 1000ms;
constexpr auto stallLimit = 300ms;
constexpr std::int64_t bodyCap = 64 * 1024;

// Used by runCases and the TLS test. The shape test builds its client with only a base URL, so its
// large answers are not held to the 64 KiB cap.
HttpShopApi hostileClient(const std::string& baseUrl) { return HttpShopApi(baseUrl, headLimit, stallLimit, bodyCap); }

using Outcome = std::variant<Json, ApiException, std::string>;

// Runs one request to the end or for at most 8 s, well past the 1 s head limit. A TaskTimedOut
// becomes "still pending", so a call that hangs fails its assertion instead of hanging the test.
// Any other exception becomes its what() text.
Outcome call(HttpShopApi& api, const std::string& method, ShopRequestOptions options)
{
    try {
        return runTask(api._request(method, "/customers", std::move(options)), 8s);
    } catch (const ApiException& e) {
        return e;
    } catch (const TaskTimedOut&) {
        return std::string("still pending");
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
}

// Builds the failure text for assertions. A value is cut to 200 characters, so a body near the 64
// KiB cap does not flood the output.
std::string describe(const Outcome& outcome)
{
    if (const auto* value = std::get_if<Json>(&outcome))
        return "value " + value->dump().substr(0, 200);
    if (const auto* e = std::get_if<ApiException>(&outcome))
        return "ApiException " + std::to_string(e->status()) + " " + e->message();
    return "other: " + std::get<std::string>(outcome);
}

const std::string okHead = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";

// Builds a whole response with an exact Content-Length, for example "Content-Length: 0" for an
// empty body. Each line in headers must end in "\r\n", as the redirect cases' Location line does.
std::string answer(const std::string& statusLine, const std::string& body, const std::string& headers = {})
{
    return "HTTP/1.1 " + statusLine + "\r\nContent-Type: application/json\r\n" + headers
           + "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Cases are built positionally, so the initializers follow the order name, script, method, body,
// value, status, message. When value is set, status and message are not checked.
struct Case {
    const char* name;
    std::vector<RawStep> script;
    std::string method = "GET";
    std::optional<Json> body = {};
    // Expected: a value, or an ApiException of this status and message.
    std::optional<Json> value = {};
    int status = 0;
    std::string message = {};
};

void runCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        RawSocketServer server(c.script);
        HttpShopApi api = hostileClient(server.baseUrl());
        // No idempotency key is sent, so no case can rely on one.
        ShopRequestOptions options{.body = c.body, .idempotencyKey = std::nullopt, .session = session};
        const Outcome outcome = call(api, c.method, options);
        // An expected value chooses the success branch; otherwise the case must end in an
        // ApiException.
        if (c.value) {
            ASSERT_TRUE(std::holds_alternative<Json>(outcome)) << c.name << ": " << describe(outcome);
            EXPECT_EQ(std::get<Json>(outcome), *c.value) << c.name;
        } else {
            ASSERT_TRUE(std::holds_alternative<ApiException>(outcome)) << c.name << ": " << describe(outcome);
            EXPECT_EQ(std::get<ApiException>(outcome).status(), c.status) << c.name;
            EXPECT_EQ(std::get<ApiException>(outcome).message(), c.message) << c.name;
        }
        // One call, one attempt: never a second connection or a second copy of the request.
        EXPECT_EQ(server.connectionCount(), 1u) << c.name;
        // At most one recorded request: the check allows zero, but never a second copy of the
        // request.
        EXPECT_LE(server.requests().size(), 1u) << c.name;
    }
}

} // namespace

// Every dropped or reset connection, including one cut midway through the head, ends as status 0
// with the unreachable message. This holds for both GET and POST, with and without a body.
TEST(HttpShopApiHostile, ADroppedConnectionIsOneAttempt)
{
    const Json customer = {{"full_name", "Veve Vuz"}, {"mobile", "+919876543210"}};
    runCases({
        {"GET, closed after reading", {RawStep::close()}, "GET", {}, {}, 0, unreachable},
        {"GET, reset after reading", {RawStep::reset()}, "GET", {}, {}, 0, unreachable},
        {"POST, closed after reading", {RawStep::close()}, "POST", customer, {}, 0, unreachable},
        {"POST, reset after reading", {RawStep::reset()}, "POST", customer, {}, 0, unreachable},
        {"body-less POST, closed after reading", {RawStep::close()}, "POST", {}, {}, 0, unreachable},
        {"closed in the middle of the head",
         {RawStep::send("HTTP/1.1 200 OK\r\nContent-Ty"), RawStep::close()},
         "POST",
         customer,
         {},
         0,
         unreachable},
        {"closed after a pause", {RawStep::wait(100ms), RawStep::close()}, "POST", customer, {}, 0, unreachable},
    });
}

TEST(HttpShopApiHostile, BodiesAreCappedAndStalledBodiesEnd)
{
    // 16 KiB is 0x4000 bytes, which matches the "4000" size line of the chunked case. Four such
    // chunks reach the 64 KiB cap.
    const std::string chunk(16 * 1024, ' ');
    // Too much body, whether streamed or only announced, ends as 500 with the unexpected message,
    // even under a 401 head. A body that stalls ends as 0 with the unreachable message. For the
    // under-cap case, 9 bytes of prefix plus (bodyCap - 12) x's plus 2 closing bytes give bodyCap
    // - 1 bytes. The trickle case sends 13 bytes over five 150 ms waits. Each gap is below the 300
    // ms stall limit, and the 750 ms total is below the 1 s head limit.
    runCases({
        {"endless body without a length",
         {RawStep::send(okHead + "\r\n["), RawStep::stream(chunk)},
         "GET",
         {},
         {},
         500,
         unexpected},
        {"endless chunked body",
         {RawStep::send(okHead + "Transfer-Encoding: chunked\r\n\r\n"), RawStep::stream("4000\r\n" + chunk + "\r\n")},
         "GET",
         {},
         {},
         500,
         unexpected},
        {"announced 2 GB",
         {RawStep::send(okHead + "Content-Length: 2147483648\r\n\r\n["), RawStep::hold()},
         "GET",
         {},
         {},
         500,
         unexpected},
        {"endless error body",
         {RawStep::send("HTTP/1.1 401 Unauthorized\r\n\r\n"), RawStep::stream(chunk)},
         "GET",
         {},
         {},
         500,
         unexpected},
        {"a body just under the cap is read",
         {RawStep::send(answer("200 OK", "{\"data\":\"" + std::string(bodyCap - 12, 'x') + "\"}")), RawStep::close()},
         "GET",
         {},
         Json{{"data", std::string(bodyCap - 12, 'x')}}},
        {"stalled after the head",
         {RawStep::send(okHead + "Content-Length: 10\r\n\r\n{\"d"), RawStep::hold()},
         "GET",
         {},
         {},
         0,
         unreachable},
        {"trickling slower than the stall limit",
         {RawStep::send(okHead + "\r\n"), RawStep::stream(" ", 600ms)},
         "GET",
         {},
         {},
         0,
         unreachable},
        {"trickling within the stall limit ends well",
         {RawStep::send(okHead + "Content-Length: 13\r\n\r\n"), RawStep::send("{"), RawStep::wait(150ms),
          RawStep::send("\"a\""), RawStep::wait(150ms), RawStep::send(":"), RawStep::wait(150ms), RawStep::send("1"),
          RawStep::wait(150ms), RawStep::send(",\"b\":2}"), RawStep::wait(150ms), RawStep::close()},
         "GET",
         {},
         Json{{"a", 1}, {"b", 2}}},
    });
}

// The head limit covers only the head. A body that keeps arriving within the stall limit is read
// to the end, and its status and message are kept.
TEST(HttpShopApiHostile, TheHeadTimeoutStopsAtTheHeadForEveryStatus)
{
    // The head arrives at once; the body comes in pieces, each within the stall limit, the last
    // one well after the head limit.
    const auto slowBody = [](const std::string& statusLine, const std::string& body) {
        // The head arrives in one send, so the clock that the head limit keeps stops here.
        std::vector<RawStep> script{
            RawStep::send("HTTP/1.1 " + statusLine + "\r\nContent-Type: application/json\r\nContent-Length: "
                          + std::to_string(body.size()) + "\r\nWWW-Authenticate: Bearer\r\n\r\n")};
        // The body is cut into at most six pieces of ceil(size / 6) bytes. The 407 body is 21
        // bytes, which gives pieces of 4 bytes. Its sixth and last piece is sent after 6 × 200 ms
        // = 1200 ms, past the 1 s head limit.
        const std::size_t piece = (body.size() + 5) / 6;
        for (std::size_t at = 0; at < body.size(); at += piece) {
            // 300 ms - 100 ms = 200 ms, so each gap stays within the stall limit.
            script.push_back(RawStep::wait(stallLimit - 100ms));
            script.push_back(RawStep::send(body.substr(at, piece)));
        }
        script.push_back(RawStep::close());
        return script;
    };
    runCases({
        {"401", slowBody("401 Unauthorized", R"( {"message":"Token expired."})"), "GET", {}, {}, 401, "Token expired."},
        {"407",
         slowBody("407 Proxy Authentication Required", R"( {"message":"Proxy."})"),
         "GET",
         {},
         {},
         407,
         "Proxy."},
        {"422",
         slowBody("422 Unprocessable", R"( {"message":"Invalid."})"),
         "POST",
         Json::object(),
         {},
         422,
         "Invalid."},
        {"200", slowBody("200 OK", R"( {"data":{}})"), "GET", {}, Json{{"data", Json::object()}}},
    });
}

// Redirects are not followed. The single-connection check in runCases would catch a second
// connection to the Location address. Every 3xx ends as 500-style unexpected, but with the
// redirect's own status. A 101 does the same, even while the server holds the line open.
TEST(HttpShopApiHostile, OnlyA2xxAnswerIsASuccess)
{
    const Json draft = {{"kind", "rental"}};
    std::vector<Case> cases;
    for (const char* status : {"301 Moved Permanently", "302 Found", "303 See Other", "307 Temporary Redirect",
                               "308 Permanent Redirect", "300 Multiple Choices"}) {
        cases.push_back({status,
                         {RawStep::send(answer(status, "", "Location: http://127.0.0.1:9/api/v1/sync/drafts\r\n")),
                          RawStep::close()},
                         "POST",
                         draft,
                         {},
                         std::atoi(status),
                         unexpected});
    }
    // A 304 is not a success, even with no body to read.
    cases.push_back({"304 without a body",
                     {RawStep::send("HTTP/1.1 304 Not Modified\r\nConnection: close\r\n\r\n"), RawStep::close()},
                     "POST",
                     draft,
                     {},
                     304,
                     unexpected});
    cases.push_back({"101 without being asked",
                     {RawStep::send("HTTP/1.1 101 Switching Protocols\r\nUpgrade: h2c\r\n\r\n"), RawStep::hold()},
                     "POST",
                     draft,
                     {},
                     101,
                     unexpected});
    // A 102 followed by a close leaves no final answer, so the call ends as unreachable rather
    // than unexpected.
    cases.push_back({"an interim answer, then the connection closes",
                     {RawStep::send("HTTP/1.1 102 Processing\r\n\r\n"), RawStep::close()},
                     "POST",
                     draft,
                     {},
                     0,
                     unreachable});
    // The 100 and 103 answers are skipped, and the 201 that follows is parsed as the result.
    cases.push_back({"interim answers before the real one",
                     {RawStep::send("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n"
                                    + answer("201 Created", R"({"data":{"id":"d1"}})")),
                      RawStep::close()},
                     "POST",
                     draft,
                     Json{{"data", {{"id", "d1"}}}}});
    // Any 2xx is a success. An empty 202 body gives an empty object, and the unusual 299 is parsed
    // like a 200.
    cases.push_back(
        {"202", {RawStep::send(answer("202 Accepted", "")), RawStep::close()}, "POST", draft, Json::object()});
    cases.push_back(
        {"299", {RawStep::send(answer("299 Odd", R"({"a":1})")), RawStep::close()}, "POST", draft, Json{{"a", 1}}});
    // Bytes that are not an HTTP status line end as unreachable, not as unexpected.
    cases.push_back({"not HTTP at all",
                     {RawStep::send("220 smtp.example ESMTP\r\n"), RawStep::close()},
                     "POST",
                     draft,
                     {},
                     0,
                     unreachable});
    runCases(cases);
}

namespace {

// An object of `members` members "k0": 0, "k1": 1, ...
std::string wideObject(int members)
{
    std::string text = "{";
    for (int i = 0; i < members; ++i)
        text += (i > 0 ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    return text + "}";
}

// A list answer of `count` empty objects.
std::string emptyObjects(int count)
{
    std::string text = R"({"data":[)";
    for (int i = 0; i < count; ++i)
        text += i > 0 ? ",{}" : "{}";
    return text + "]}";
}

// A whole answer whose body comes in chunks of one byte each.
std::string oneByteChunks(const std::string& body)
{
    // Each body byte gets its own "1\r\n<byte>\r\n" frame, and "0\r\n\r\n" ends the body. For
    // example, "ab" becomes 1\r\na\r\n1\r\nb\r\n0\r\n\r\n.
    std::string wire = okHead + "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    for (const char c : body)
        wire.append("1\r\n").append(1, c).append("\r\n");
    return wire + "0\r\n\r\n";
}

// This is a global because a Qt message handler is a plain function with no context of its own.
// The TLS test clears it before each use.
std::vector<std::string> consoleLines;

void keepConsoleLine(QtMsgType, const QMessageLogContext&, const QString& text)
{
    consoleLines.push_back(text.toStdString());
}

} // namespace

// Answers whose shape made a reader take far more than linear time: each is read in seconds,
// however slow the build, where a reader that is quadratic in them takes minutes.
TEST(HttpShopApiHostile, AnswersOfAwkwardShapesAreReadInLinearTime)
{
    // A Shape with an empty wire is served by a LoopbackServer that sends its answer. A Shape with
    // a wire sends those raw bytes and then closes. read returns a count that is compared with
    // expected.
    struct Shape {
        const char* name;
        ScriptedResponse answer; // from a LoopbackServer, or
        std::string wire = {};   // the raw bytes of a RawSocketServer when not empty
        std::function<std::size_t(HttpShopApi&)> read;
        std::size_t expected;
    };
    // The 30 s limit only stops a hung test; the linear-time claim rests on the whole test
    // finishing quickly.
    const auto listSize = [](HttpShopApi& api) { return runTask(api.getList(session, "/rentals"), 30s).size(); };
    // The list saved as the program saves it (a real database file), read back, and its records shown
    // as the rentals page shows them: each card's parties and the details sheet's whole value.
    const auto savedCopyShown = [](HttpShopApi& api) {
        QTemporaryDir folder;
        const std::string path = folder.path().toStdString();
        const auto at = [path] { return std::optional<std::string>(path); };
        // Both folder providers return the same temporary path.
        ShopStore store(std::make_shared<AppDatabase>(DatabaseFolders{at, at}));
        JsonObjectList answered = runTask(api.getList(session, "/rentals"), 30s);
        runTask(store.saveList(session.companyId, "/rentals", std::move(answered)), 30s);
        const std::optional<JsonObjectList> saved = runTask(store.readList(session.companyId, "/rentals"), 30s);
        std::size_t members = 0;
        for (const ShopRecord& record : shopRecords(saved.value_or(JsonObjectList()))) {
            // Each record holds only k0... members, so rentalParties finds no status to show.
            EXPECT_EQ(rentalParties(record).status, "");
            members += record.raw().value().size();
        }
        return members;
    };
    // A list of 100,000 {"id":i} records, which oneByteChunks then sends one byte per chunk.
    std::string chunkedList = R"({"data":[)";
    for (int i = 0; i < 100000; ++i)
        chunkedList += (i > 0 ? R"(,{"id":)" : R"({"id":)") + std::to_string(i) + "}";
    chunkedList += "]}";
    const std::vector<Shape> shapes = {
        {"an object answer with 100,000 members",
         {200, R"({"data":)" + wideObject(100000) + "}"},
         {},
         [](HttpShopApi& api) { return runTask(api.getObject(session, "/shop"), 30s).value().size(); },
         100000},
        {"a sign-in refused with a body of 100,000 members",
         {401, R"({"message":"Sign in again.","detail":)" + wideObject(100000) + "}"},
         {},
         [](HttpShopApi& api) {
             // Returns 1 only when the refusal's message is still read from the large body. It
             // returns 0 if the message differs or if login succeeds.
             try {
                 runTask(api.login("asha", "secret"), 30s);
             } catch (const ApiException& e) {
                 EXPECT_EQ(e.status(), 401);
                 return e.message() == "Sign in again." ? std::size_t{1} : std::size_t{0};
             }
             return std::size_t{0};
         },
         1},
        {"one list record with 200,000 members", {200, R"({"data":[)" + wideObject(200000) + "]}"}, {}, listSize, 1},
        {"one saved list record with 200,000 members, shown from the saved copy",
         {200, R"({"data":[)" + wideObject(200000) + "]}"},
         {},
         savedCopyShown,
         200000},
        {"a list in chunks of one byte", {}, oneByteChunks(chunkedList), listSize, 100000},
        {"1,000,000 empty objects", {200, emptyObjects(1000000)}, {}, listSize, 1000000},
    };
    // A fresh server and client are built for each shape, so one shape's answer cannot serve
    // another's read.
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        std::unique_ptr<LoopbackServer> loopback;
        std::unique_ptr<RawSocketServer> raw;
        std::string baseUrl;
        if (shape.wire.empty()) {
            loopback = std::make_unique<LoopbackServer>();
            loopback->respond(shape.answer);
            baseUrl = loopback->baseUrl();
        } else {
            raw = std::make_unique<RawSocketServer>(std::vector<RawStep>{RawStep::send(shape.wire), RawStep::close()});
            baseUrl = raw->baseUrl();
        }
        // The client is built with its default limits, not with hostileClient's short ones.
        HttpShopApi api(baseUrl);
        EXPECT_EQ(shape.read(api), shape.expected);
    }
}

// A server that does not speak TLS on an https address: the user reads only that the shop could not
// be reached, and the console names the TLS failure so that it can be told from an outage.
TEST(HttpShopApiHostile, ATlsFailureIsUnreachableAndWrittenToTheConsole)
{
    // Answers in plain text the moment a client connects, before any TLS greeting could be read.
    QTcpServer server;
    // The server listens on a free local port, read back below through serverPort.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    // The plain-text reply is written and the socket disconnected as soon as a client connects, so
    // the client's TLS handshake meets non-TLS bytes.
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
            socket->disconnectFromHost();
        }
    });
    HttpShopApi api = hostileClient("https://127.0.0.1:" + std::to_string(server.serverPort()) + "/api/v1");

    consoleLines.clear();
    // The previous handler is put back before any assertion. An early return from ASSERT_NE
    // therefore cannot leave console output redirected for later tests.
    const QtMessageHandler previous = qInstallMessageHandler(keepConsoleLine);
    const Outcome outcome = call(api, "GET", {});
    qInstallMessageHandler(previous);

    const auto* e = std::get_if<ApiException>(&outcome);
    ASSERT_NE(e, nullptr) << describe(outcome);
    EXPECT_EQ(e->status(), 0);
    EXPECT_EQ(e->message(), unreachable);
    // A matching line must mention both TLS and the address. A line about an outage at some other
    // address would not match.
    const bool named = std::any_of(consoleLines.begin(), consoleLines.end(), [](const std::string& line) {
        return line.find("TLS") != std::string::npos && line.find("127.0.0.1") != std::string::npos;
    });
    EXPECT_TRUE(named) << "console lines: " << consoleLines.size();
}
