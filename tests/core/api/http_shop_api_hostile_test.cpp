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

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtGlobal>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

using namespace kelbrook;
using namespace kelbrook::test;
using namespace std::chrono_literals;

namespace {

const std::string unreachable = "The shop could not be reached.";
const std::string unexpected = "The shop returned an unexpected response.";

const ShopSession session{"session-token", "Asha", "company-7", "Kelbrook Pune"};

// Short limits so that every case ends quickly: the head within 1 s, no body byte missing for more
// than 300 ms, bodies of at most 64 KiB.
constexpr auto headLimit = 1000ms;
constexpr auto stallLimit = 300ms;
constexpr std::int64_t bodyCap = 64 * 1024;

HttpShopApi hostileClient(const std::string& baseUrl) { return HttpShopApi(baseUrl, headLimit, stallLimit, bodyCap); }

using Outcome = std::variant<Json, ApiException, std::string>;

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

std::string describe(const Outcome& outcome)
{
    if (const auto* value = std::get_if<Json>(&outcome))
        return "value " + value->dump().substr(0, 200);
    if (const auto* e = std::get_if<ApiException>(&outcome))
        return "ApiException " + std::to_string(e->status()) + " " + e->message();
    return "other: " + std::get<std::string>(outcome);
}

const std::string okHead = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";

std::string answer(const std::string& statusLine, const std::string& body, const std::string& headers = {})
{
    return "HTTP/1.1 " + statusLine + "\r\nContent-Type: application/json\r\n" + headers
           + "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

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
        ShopRequestOptions options{.body = c.body, .idempotencyKey = std::nullopt, .session = session};
        const Outcome outcome = call(api, c.method, options);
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
        EXPECT_LE(server.requests().size(), 1u) << c.name;
    }
}

} // namespace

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
    const std::string chunk(16 * 1024, ' ');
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

TEST(HttpShopApiHostile, TheHeadTimeoutStopsAtTheHeadForEveryStatus)
{
    // The head arrives at once; the body comes in pieces, each within the stall limit, the last
    // one well after the head limit.
    const auto slowBody = [](const std::string& statusLine, const std::string& body) {
        std::vector<RawStep> script{
            RawStep::send("HTTP/1.1 " + statusLine + "\r\nContent-Type: application/json\r\nContent-Length: "
                          + std::to_string(body.size()) + "\r\nWWW-Authenticate: Bearer\r\n\r\n")};
        const std::size_t piece = (body.size() + 5) / 6;
        for (std::size_t at = 0; at < body.size(); at += piece) {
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
    cases.push_back({"an interim answer, then the connection closes",
                     {RawStep::send("HTTP/1.1 102 Processing\r\n\r\n"), RawStep::close()},
                     "POST",
                     draft,
                     {},
                     0,
                     unreachable});
    cases.push_back({"interim answers before the real one",
                     {RawStep::send("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n"
                                    + answer("201 Created", R"({"data":{"id":"d1"}})")),
                      RawStep::close()},
                     "POST",
                     draft,
                     Json{{"data", {{"id", "d1"}}}}});
    cases.push_back(
        {"202", {RawStep::send(answer("202 Accepted", "")), RawStep::close()}, "POST", draft, Json::object()});
    cases.push_back(
        {"299", {RawStep::send(answer("299 Odd", R"({"a":1})")), RawStep::close()}, "POST", draft, Json{{"a", 1}}});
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
    std::string wire = okHead + "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    for (const char c : body)
        wire.append("1\r\n").append(1, c).append("\r\n");
    return wire + "0\r\n\r\n";
}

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
    struct Shape {
        const char* name;
        ScriptedResponse answer; // from a LoopbackServer, or
        std::string wire = {};   // the raw bytes of a RawSocketServer when not empty
        std::function<std::size_t(HttpShopApi&)> read;
        std::size_t expected;
    };
    const auto listSize = [](HttpShopApi& api) { return runTask(api.getList(session, "/rentals"), 30s).size(); };
    // The list saved as the program saves it (a real database file), read back, and its records shown
    // as the rentals page shows them: each card's parties and the details sheet's whole value.
    const auto savedCopyShown = [](HttpShopApi& api) {
        QTemporaryDir folder;
        const std::string path = folder.path().toStdString();
        const auto at = [path] { return std::optional<std::string>(path); };
        ShopStore store(std::make_shared<AppDatabase>(DatabaseFolders{at, at}));
        JsonObjectList answered = runTask(api.getList(session, "/rentals"), 30s);
        runTask(store.saveList(session.companyId, "/rentals", std::move(answered)), 30s);
        const std::optional<JsonObjectList> saved = runTask(store.readList(session.companyId, "/rentals"), 30s);
        std::size_t members = 0;
        for (const ShopRecord& record : shopRecords(saved.value_or(JsonObjectList()))) {
            EXPECT_EQ(rentalParties(record).status, "");
            members += record.raw().value().size();
        }
        return members;
    };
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
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
            socket->disconnectFromHost();
        }
    });
    HttpShopApi api = hostileClient("https://127.0.0.1:" + std::to_string(server.serverPort()) + "/api/v1");

    consoleLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepConsoleLine);
    const Outcome outcome = call(api, "GET", {});
    qInstallMessageHandler(previous);

    const auto* e = std::get_if<ApiException>(&outcome);
    ASSERT_NE(e, nullptr) << describe(outcome);
    EXPECT_EQ(e->status(), 0);
    EXPECT_EQ(e->message(), unreachable);
    const bool named = std::any_of(consoleLines.begin(), consoleLines.end(), [](const std::string& line) {
        return line.find("TLS") != std::string::npos && line.find("127.0.0.1") != std::string::npos;
    });
    EXPECT_TRUE(named) << "console lines: " << consoleLines.size();
}

namespace kelbrook {
namespace {

// Certificates for a TLS server on 127.0.0.1, issued by one test authority (valid for a century):
// one whose key has only 1024 bits, one signed with SHA-1.
constexpr const char* testAuthorityPem = "-----BEGIN CERTIFICATE-----\n"
                                         "MIIDKTCCAhGgAwIBAgIUFcP7ZDnQ4t9lEoAE2LO10ZOodU0wDQYJKoZIhvcNAQEL\n"
                                         "BQAwGzEZMBcGA1UEAwwQTG9vcGJhY2sgVGVzdCBDQTAgFw0yNjEyMTgwMTExNTha\n"
                                         "GA8yMTI2MTEyNDAxMTE1OFowGzEZMBcGA1UEAwwQTG9vcGJhY2sgVGVzdCBDQTCC\n"
                                         "ASIwDQYJKoZIhvcNAQEBBQADggEPADCCAQoCggEBAMRDosSkakkso9uEPOmGwXfG\n"
                                         "5kPDxYKS1BgpkwEhRAL7yghwvAMg4owzmyCcc+qddM2yqOnsoRj7d8XiWAhAFHs9\n"
                                         "pjE5zHJK4+Ij3JBzj32ExYuFEoIFr1yHlw05I1rmsecNxmt/f2rLc3eC4aqIcL4I\n"
                                         "JiIoKTFmVcWwiZ3C4bb5839OJT8AxTcl55Abx2wARCzJ59YutckIdPyugjo6fbOf\n"
                                         "1A53D9NAfLIGjP9KN5WypINE6RZO8DTWxKkZUZVleuXQbO9HTxHJmjVs5kZenvSf\n"
                                         "9i9jE5OCI5lLsMywiyps3Q6cBLSWjVWXSLMXBKa7x59YFp+PThZJgdUQnfwgLPkC\n"
                                         "AwEAAaNjMGEwHQYDVR0OBBYEFHm6rn3zNfcEvwAPSSlBs4DbcJbCMB8GA1UdIwQY\n"
                                         "MBaAFHm6rn3zNfcEvwAPSSlBs4DbcJbCMA8GA1UdEwEB/wQFMAMBAf8wDgYDVR0P\n"
                                         "AQH/BAQDAgEGMA0GCSqGSIb3DQEBCwUAA4IBAQC8A0So5naSBbzIXXrYARiUDRuN\n"
                                         "R9g0ZVNK1zttnZyf46aPnm3jTlUgo18FLaetqienDeZUcVuc6VcMF8OFxEPQyhfX\n"
                                         "i829dEEElsZ7QARTksKTjvu/sys3ECsaBg/GQLtPWY7Q0VlM6jBlqhAkedW0itG0\n"
                                         "Xrq/a/rqwnxEB87mTkuVEvetGUlEWEhsmWAXg7RoO8DXQm2irHwVlbPRUGWKgNl2\n"
                                         "1PZT03sSuxD10MjVJd56iAXmC8D0PD0wNHV8e0iR9fIaQKo3uBiRWacofSv05+FL\n"
                                         "5V7UHssJ75UO5HFN++xfxQJY7lJQnMm4WDTH3NiE3kf/4Bzaj5o8LowS+9GW\n"
                                         "-----END CERTIFICATE-----\n";
constexpr const char* weakKeyCertificatePem = "-----BEGIN CERTIFICATE-----\n"
                                              "MIICvDCCAaSgAwIBAgIUeg9ZiCdgC8ZhFtIpGx8Hk406tMswDQYJKoZIhvcNAQEL\n"
                                              "BQAwGzEZMBcGA1UEAwwQTG9vcGJhY2sgVGVzdCBDQTAgFw0yNjEyMTgwMTExNTha\n"
                                              "GA8yMTI2MTEyNDAxMTE1OFowFDESMBAGA1UEAwwJMTI3LjAuMC4xMIGfMA0GCSqG\n"
                                              "SIb3DQEBAQUAA4GNADCBiQKBgQCSErhV88hgTjudbunurv1CU7/nkSPVW0/fg6OT\n"
                                              "5S7OPsiwSOCdzINDWXJ8Bm4IlB/5eRoR32xUke3akjjduBaiPPwzq0NODSgmsjeZ\n"
                                              "uJSWkMk9FsmoDHOLz/Wpu62+XDmj7DL45pE+wkdG1OtfTzWAqHCKjXWXZDqYO3U6\n"
                                              "uu8XNwIDAQABo4GAMH4wDwYDVR0RBAgwBocEfwAAATAJBgNVHRMEAjAAMAsGA1Ud\n"
                                              "DwQEAwIFoDATBgNVHSUEDDAKBggrBgEFBQcDATAdBgNVHQ4EFgQURHNVlO5SRJ7U\n"
                                              "O/B4hPXcuyR9CkYwHwYDVR0jBBgwFoAUebquffM19wS/AA9JKUGzgNtwlsIwDQYJ\n"
                                              "KoZIhvcNAQELBQADggEBAInnzyAyJj6uor7nsDveEApLi4tdSaRn6H09LYFSOgVd\n"
                                              "unBjMA3rVqwrwWkVZYmWLpddaIGyhFkhQPiVGBBw6t16/zi6NJccW0aePlAtZ4bi\n"
                                              "0a8JZUAmx1MjQmCG52lMHBobOudcXBAX9y+rQ5l5CeHnk4DD7XY69DJ/qh4/ijzL\n"
                                              "uz3a3OvTTEzSq3716X35koAo5V1XMbqZcf0Jl7a5s064Df7IFFe4MYFvAosBKLOb\n"
                                              "4DC6+mrJa7oFmxf80rBWHb+/ta7p7mX9r3bgCKHdr3fy4cCaCRTLweb/zcivEwco\n"
                                              "6ACFMgOj9KIUe9r1z559CaGT+DqKbqtzFikeRotWFdY=\n"
                                              "-----END CERTIFICATE-----\n";
constexpr const char* weakKeyPrivateKeyPem = "-----BEGIN PRIVATE KEY-----\n"
                                             "MIICdgIBADANBgkqhkiG9w0BAQEFAASCAmAwggJcAgEAAoGBAJISuFXzyGBOO51u\n"
                                             "6e6u/UJTv+eRI9VbT9+Do5PlLs4+yLBI4J3Mg0NZcnwGbgiUH/l5GhHfbFSR7dqS\n"
                                             "ON24FqI8/DOrQ04NKCayN5m4lJaQyT0WyagMc4vP9am7rb5cOaPsMvjmkT7CR0bU\n"
                                             "619PNYCocIqNdZdkOpg7dTq67xc3AgMBAAECgYBcXTnyH5Q0UUOg6OFC66N4rTxL\n"
                                             "UJs37eUzkCl++wv9nfWIgoyFOyxFCeo6QlaRVhhhxxGU+5GkaCHec1dB24VzXE18\n"
                                             "bJl2Eh5uTq5H1ZYVXwdcdFG+VL4fC57gyi423Ly23UgHnVA2/L1ggfxC9LTgJqka\n"
                                             "+KaDLALVPTMez7SvAQJBAMKdpX57byNmAnZzZaYbtkSF5HXqLtJ4gfxLOHEsj9P/\n"
                                             "b268p0+Azxoe7UIlbes3AlpNSTLYR5eGAQZZP0aVQpsCQQDAJXhEw066+nqKRI77\n"
                                             "jcNOQpVYCamebPq+IZGnt+8CE7u+HIpKzxNCOZC7Ht60GznvMUfd3frhB5wmOz2p\n"
                                             "NamVAkAUxyoFH/6Uo+59YQKoQmsqU7U5laAcHnuaSRmkk6JjevEVvJSMW29BFa41\n"
                                             "ErPymfPpWjkHcanrFoaDfAHSclsjAkEAiDfIHI+NeBbs2qsh5oooxImFkKVA/5Ro\n"
                                             "6nOn7AwEwCc3ON7I16IYGCHxTgbjgTGwD7eTKGIfYnrfo2bqHtRxRQJAe9vjn8bT\n"
                                             "yFYbWK+UwcX/izNbjL99xN5TCLxCLiLOOOcul+hzKRq5aOUGcRubwzhGhi0rG4ti\n"
                                             "fT6gSU+02qL2+A==\n"
                                             "-----END PRIVATE KEY-----\n";
constexpr const char* sha1CertificatePem = "-----BEGIN CERTIFICATE-----\n"
                                           "MIIDQDCCAiigAwIBAgIUeg9ZiCdgC8ZhFtIpGx8Hk406tMwwDQYJKoZIhvcNAQEF\n"
                                           "BQAwGzEZMBcGA1UEAwwQTG9vcGJhY2sgVGVzdCBDQTAgFw0yNjEyMTgwMTExNTha\n"
                                           "GA8yMTI2MTEyNDAxMTE1OFowFDESMBAGA1UEAwwJMTI3LjAuMC4xMIIBIjANBgkq\n"
                                           "hkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEArtVkfIj3lJunvGYeAnIoeg0yg/mygccG\n"
                                           "u0F6GRAswLqFkkyO4ebMY+ZKUVAStvY+oB5XzVs0dCRwQq3XfxuvGAwBbnQQYn3F\n"
                                           "rIDNdXCXtWzwQUZsY766hQNrpCzQFL/ucfHiulCOmoFc13+/59KulyLDndi7L2L6\n"
                                           "POKc+jQpQVEeiNM6uJeV4GQN7WW+3gpPGrVQutaonbvkndRsKH1ge9x3icc/cNlp\n"
                                           "hc1eVfbJSILdujZ1bHh/nOquzYzlVkxk+jIIVS2KO9E6FvB0mP3ixZ3/FbDaCK1t\n"
                                           "geBQ8D53zpruhgH5Ych7Xxbz27qV93sB/QV2rTYDfVEBhjKK1G4FOwIDAQABo4GA\n"
                                           "MH4wDwYDVR0RBAgwBocEfwAAATAJBgNVHRMEAjAAMAsGA1UdDwQEAwIFoDATBgNV\n"
                                           "HSUEDDAKBggrBgEFBQcDATAdBgNVHQ4EFgQUpkFd1NvXdZn/UiIB0EBuDK7m8gYw\n"
                                           "HwYDVR0jBBgwFoAUebquffM19wS/AA9JKUGzgNtwlsIwDQYJKoZIhvcNAQEFBQAD\n"
                                           "ggEBADnZ33sOFklAuTMtkA62zSZl3LSTuDNiG8CYddU82oe9p3p03ccTQ2P7xtlQ\n"
                                           "Je24yw8NygYCwxZ/Msg4mdHqpHKKPnhsJ/tW+pH8IlqyswELr1xIrjg6FMPL/rIy\n"
                                           "3OOhdjP0p6d5z0iKu2faSq1nVYEGBbUID1gNzxXEEsIno+ZnbGGnlRE6Yz1HWW/n\n"
                                           "JY0XV//CDF0DpeDDVKFi1DkHFhUTqvWCLgKlm2wQpzSTRSmmvuWqeGgJ2zK/UtCn\n"
                                           "r9UUnTZmb6cZTrsvIFWkXjx7c9y9ZbIc8qZ/5eNp/uES62uzLSz4NIRqeHlBxOIc\n"
                                           "kpP/0Dyru9LhpdYI6PePsZ/iMwE=\n"
                                           "-----END CERTIFICATE-----\n";
constexpr const char* sha1PrivateKeyPem = "-----BEGIN PRIVATE KEY-----\n"
                                          "MIIEvAIBADANBgkqhkiG9w0BAQEFAASCBKYwggSiAgEAAoIBAQCu1WR8iPeUm6e8\n"
                                          "Zh4Ccih6DTKD+bKBxwa7QXoZECzAuoWSTI7h5sxj5kpRUBK29j6gHlfNWzR0JHBC\n"
                                          "rdd/G68YDAFudBBifcWsgM11cJe1bPBBRmxjvrqFA2ukLNAUv+5x8eK6UI6agVzX\n"
                                          "f7/n0q6XIsOd2LsvYvo84pz6NClBUR6I0zq4l5XgZA3tZb7eCk8atVC61qidu+Sd\n"
                                          "1GwofWB73HeJxz9w2WmFzV5V9slIgt26NnVseH+c6q7NjOVWTGT6MghVLYo70ToW\n"
                                          "8HSY/eLFnf8VsNoIrW2B4FDwPnfOmu6GAflhyHtfFvPbupX3ewH9BXatNgN9UQGG\n"
                                          "MorUbgU7AgMBAAECggEAAUfgUEZwMRJoCt0t2IAkMMS0LohS2PJWAWNfToJL7NUd\n"
                                          "xMhMmA+o4EB5iEzCxLyOd+QENtjPGQ/qEwSTNBCsjZhxuD2GBmd8EVS+OV9SSGRC\n"
                                          "z4LOQqrM7GWHUXDfzPWDYyoakMylrTCualVUWN5Pvh0YlSlXZOdf0VHEEaDCy2iW\n"
                                          "hHTbiTK0fZg6rkVftoc4aVU3APBO1daRX38Wrt+GI+JR8muho90kgUOA5FlOYvMb\n"
                                          "8ae0sUEQ5kVerA02ERjE/rQ8InG83L5dcjZUOI+7zlOMk2d9rqEhYZ6ONBvPH/Qi\n"
                                          "qcrx0CAqAeRcCM6B1hzh7iduGFRoDRuYkJsdtX7WKQKBgQDfjUHaqhooAS/Z50fH\n"
                                          "nDP39GoH6LPVLyPxH5uxpGWMgedjWt74Atb7pobffv8UjTKv4Ph9m1rqZBdEc560\n"
                                          "gbmND9sLiUp68MjCgK2q1aaDScSBnya8IM8tviUUweeNtdppsisgNrPQQV+Hrb+U\n"
                                          "fx1htYXMKDVKq3iltqBegeYoYwKBgQDINdzG4rDI1vtST5DiP0KQOrPUcXTnFVSZ\n"
                                          "ZcRj8OuCmjY42Oj+Ri/gWgTF1kZ/U4zqoNqaeJHL9tRMiGIM1WhL9Wo3Wvca+wkB\n"
                                          "fYhbH+Esy7JnW/MP7KkUwqUzZuhcEO9Tpj6cPKLOz+I56i+O+gkIt9ECeCbAOVGF\n"
                                          "dFjKXQLLSQKBgDsEufwWqG0jUxS+II8sR/QQTOXlo4SGu4BvDdWqRzz/Fq1+Uhs7\n"
                                          "9LHfVwAuMP2mAVm5lSDkIO58mj/yHlYdYXVCWFwFVOp8IyRmgHL3kMxcb0qhT8Kf\n"
                                          "DtNOvc9rGcyp1A3Pgd8xUeuLNsNFNazomkMvfzFU9CzQdDubqV8KAE9tAoGAZK/p\n"
                                          "4z/YRnkPlZqcM5w63owXKk0QzLJGhIrQlK5x0pG5mSdFLbOgmkTLR692bsxW/xx8\n"
                                          "M9lVAW2V4RNptCiTNjgq/cHKqg/7vHskWyeSN9QNWbu9ZpHPirhFGq+zRbHimn/t\n"
                                          "1ucLvdSAYj3rQw1uA6tl+sbwPhXVcLdNfCAAqrkCgYBrOZN5lUVdnZpuC8ZskNzm\n"
                                          "akkEjA+ME22SEgvWDvMlXVLbDeNh3usx0i+O9cPsr1IRgoguqaKVqTFzt5hFilKH\n"
                                          "VFP9btCJGT/PKS6tHl4qD4WLWDfXE273qXi5khE/maRkuhgg39uuXLWUopv7/0Dg\n"
                                          "6SdV6QrU0bnbgWD6+On1Cw==\n"
                                          "-----END PRIVATE KEY-----\n";

// A TLS server on 127.0.0.1, on a thread of its own, showing one certificate: the TLS library
// itself, asked to accept any key, since a weak one is refused by Qt's own server setup.
class WeakTlsServer {
public:
    WeakTlsServer(const char* certificatePem, const char* keyPem) : _context(SSL_CTX_new(TLS_server_method()))
    {
        SSL_CTX_set_security_level(_context, 0);
        BIO* text = BIO_new_mem_buf(certificatePem, -1);
        X509* certificate = PEM_read_bio_X509(text, nullptr, nullptr, nullptr);
        BIO_free(text);
        text = BIO_new_mem_buf(keyPem, -1);
        EVP_PKEY* key = PEM_read_bio_PrivateKey(text, nullptr, nullptr, nullptr);
        BIO_free(text);
        EXPECT_EQ(SSL_CTX_use_certificate(_context, certificate), 1);
        EXPECT_EQ(SSL_CTX_use_PrivateKey(_context, key), 1);
        X509_free(certificate);
        EVP_PKEY_free(key);

        _socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(_socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(_socket, 4), 0);
        socklen_t length = sizeof address;
        ::getsockname(_socket, reinterpret_cast<sockaddr*>(&address), &length);
        _port = ntohs(address.sin_port);
        _thread = std::thread([this] { serve(); });
    }
    ~WeakTlsServer()
    {
        ::shutdown(_socket, SHUT_RDWR);
        ::close(_socket);
        _thread.join();
        SSL_CTX_free(_context);
    }
    WeakTlsServer(const WeakTlsServer&) = delete;
    WeakTlsServer& operator=(const WeakTlsServer&) = delete;

    int port() const { return _port; }

private:
    void serve()
    {
        for (;;) {
            const int connection = ::accept(_socket, nullptr, nullptr);
            if (connection < 0)
                return;
            SSL* tls = SSL_new(_context);
            SSL_set_fd(tls, connection);
            if (SSL_accept(tls) == 1) // the client refuses the certificate: this fails
                SSL_shutdown(tls);
            SSL_free(tls);
            ::close(connection);
        }
    }

    SSL_CTX* _context;
    int _socket = -1;
    int _port = 0;
    std::thread _thread;
};

// The client trusts the test authority for as long as this lives, so that the only fault the
// certificates have is the one each was made with.
struct TrustedTestAuthority {
    QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    TrustedTestAuthority()
    {
        QSslConfiguration configuration = before;
        configuration.addCaCertificates({QSslCertificate(QByteArray(testAuthorityPem))});
        QSslConfiguration::setDefaultConfiguration(configuration);
    }
    ~TrustedTestAuthority() { QSslConfiguration::setDefaultConfiguration(before); }
};

// The TLS library refuses a weak key or a weak signature with no words of its own ("Unknown
// error"): the console names the reason, so that the shop's certificate can be mended.
TEST(HttpShopApiHostile, ARefusedWeakCertificateIsNamedOnTheConsole)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS here";
    struct Case {
        const char* name;
        const char* certificate;
        const char* key;
        const char* reason;
    };
    const Case cases[] = {
        {"1024-bit key", weakKeyCertificatePem, weakKeyPrivateKeyPem, "key has only 1024 bits"},
        {"SHA-1 signature", sha1CertificatePem, sha1PrivateKeyPem, "signed with SHA-1"},
    };
    const TrustedTestAuthority trusted;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WeakTlsServer tls(c.certificate, c.key);
        HttpShopApi api = hostileClient("https://127.0.0.1:" + std::to_string(tls.port()) + "/api/v1");

        consoleLines.clear();
        const QtMessageHandler previous = qInstallMessageHandler(keepConsoleLine);
        const Outcome outcome = call(api, "GET", {});
        qInstallMessageHandler(previous);

        const auto* e = std::get_if<ApiException>(&outcome);
        ASSERT_NE(e, nullptr) << describe(outcome);
        EXPECT_EQ(e->status(), 0);
        EXPECT_EQ(e->message(), unreachable);
        std::string all;
        for (const std::string& line : consoleLines)
            all += line + "\n";
        EXPECT_NE(all.find(c.reason), std::string::npos) << all;
        EXPECT_NE(all.find("127.0.0.1"), std::string::npos) << all;
    }
}

} // namespace
} // namespace kelbrook
