#pragma once

// Servers on 127.0.0.1 for tests that talk HTTP to something real.
//
// LoopbackServer: a cpp-httplib server on an ephemeral port, answering every GET, POST, PUT, PATCH,
// DELETE and OPTIONS request (any path) with a scripted response and recording what it received.
//
//     LoopbackServer server;                               // listening when the constructor returns
//     server.respond({200, R"({"data":[]})"});             // every request gets this answer
//     server.setHandler([](const RecordedRequest& r) {     // or decide per request (server thread!)
//         return r.path == "/api/v1/shop" ? ScriptedResponse{200, "{}"} : ScriptedResponse{404, ""};
//     });
//     HttpShopApi api(server.baseUrl());                   // "http://127.0.0.1:<port>/api/v1"
//     ... run the call ...
//     server.lastRequest().header("Authorization");       // what actually arrived
//
// RawSocketServer: plain POSIX sockets on a thread for what a well-behaved server never does. Each
// accepted connection reads the request head (and a body of the Content-Length it announced) and then
// follows a script of steps: send raw bytes, wait for a given time, close, reset (RST), hold the
// connection open until the server is destroyed, or stream the same bytes again and again (an endless
// body, or a trickle when there is a pause between them) until the client goes away.
//
//     RawSocketServer server({RawStep::send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"da"),
//                             RawStep::reset()});
//     HttpShopApi api(server.baseUrl());
//
// Both servers stop and join their threads in the destructor, and are safe to query from the test
// thread while they run. Ports come from the system (bound to 127.0.0.1 port 0).

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kelbrook::test {

// A request as the server received it.
struct RecordedRequest {
    std::string method;
    std::string target; // as on the request line: path and query, e.g. "/api/v1/equipment?q=a%20b"
    std::string path;   // the part of the target before "?", percent-encoding left as received
    std::string query;  // the part after "?", without it; empty when there is none
    std::vector<std::pair<std::string, std::string>> headers; // names as sent (sorted by name for
                                                              // LoopbackServer, wire order for raw)
    std::string body;

    bool hasHeader(const std::string& name) const;     // name compared without regard to case
    std::string header(const std::string& name) const; // the first value, or "" when absent
    std::size_t headerCount(const std::string& name) const;
};

// An answer of LoopbackServer.
struct ScriptedResponse {
    int status = 200;
    std::string body;
    // The "Content-Type" header; std::nullopt sends none at all (the body still goes out).
    std::optional<std::string> contentType = std::string("application/json");
    std::vector<std::pair<std::string, std::string>> headers = {}; // any further headers
};

class LoopbackServer {
public:
    using Handler = std::function<ScriptedResponse(const RecordedRequest&)>;

    // Starts listening on 127.0.0.1:<ephemeral>; answers 200 with "{}" until told otherwise.
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return _port; }
    // "http://127.0.0.1:<port>" followed by prefix (default "/api/v1").
    std::string baseUrl(const std::string& prefix = "/api/v1") const;

    // Every request from now on gets this response.
    void respond(ScriptedResponse response);
    // Every request from now on is answered by the handler, called on a server thread.
    void setHandler(Handler handler);

    std::vector<RecordedRequest> requests() const; // in arrival order
    std::size_t requestCount() const;
    RecordedRequest lastRequest() const; // fails the test (ADD_FAILURE) when there is none
    void clearRequests();

private:
    struct State;
    std::shared_ptr<State> _state;
    int _port = 0;
    std::thread _thread;
};

// One step of a RawSocketServer connection.
struct RawStep {
    enum class Kind { send, wait, close, reset, hold, stream };
    Kind kind = Kind::close;
    std::string bytes;                 // for send
    std::chrono::milliseconds time{0}; // for wait; the pause between repeats for stream

    static RawStep send(std::string bytes) { return {Kind::send, std::move(bytes), {}}; }
    static RawStep wait(std::chrono::milliseconds time) { return {Kind::wait, {}, time}; }
    static RawStep close() { return {Kind::close, {}, {}}; } // orderly close (FIN)
    static RawStep reset() { return {Kind::reset, {}, {}}; } // abortive close (RST)
    static RawStep hold() { return {Kind::hold, {}, {}}; }   // keep open, say nothing, until destroyed
    // Sends the bytes, pauses, sends them again, ... until the client closes or the server stops.
    static RawStep stream(std::string bytes, std::chrono::milliseconds pause = {})
    {
        return {Kind::stream, std::move(bytes), pause};
    }
};

class RawSocketServer {
public:
    // Every connection runs the same script; a script that ends without close/reset/hold closes.
    explicit RawSocketServer(std::vector<RawStep> script);
    ~RawSocketServer();
    RawSocketServer(const RawSocketServer&) = delete;
    RawSocketServer& operator=(const RawSocketServer&) = delete;

    int port() const { return _port; }
    std::string baseUrl(const std::string& prefix = "/api/v1") const;

    // The raw head (request line and headers, up to and including the blank line) and body of each
    // request received so far, parsed into RecordedRequest with headers in wire order.
    std::vector<RecordedRequest> requests() const;
    std::size_t connectionCount() const;
    // How many connections have been closed by the client (seen while streaming or holding).
    std::size_t clientClosedCount() const;

private:
    struct State;
    std::shared_ptr<State> _state;
    int _port = 0;
    std::thread _thread;
};

// A port on 127.0.0.1 that refuses connections: the socket is bound (so nothing else can take the
// port) but never listens. Connecting to it fails at once with "connection refused".
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    int port() const { return _port; }
    std::string baseUrl(const std::string& prefix = "/api/v1") const;

private:
    int _socket = -1;
    int _port = 0;
};

} // namespace kelbrook::test
