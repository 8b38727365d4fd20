/*
 * Serves the sandbox over HTTP on its own thread, with a set of switchable faults that can make
 * the API refuse, stall, delay, fail or answer with HTML. Each API request first passes through
 * the faults; it is then turned into a SandboxRequest and handled by _state under _stateMutex.
 * _faultMutex guards both _faults and _stopping, and _faultChanged wakes any waiting request when
 * the faults change or stop() begins. start() binds, serves and waits for the server to come up.
 * stop() wakes waiters, stops the server, shuts down open connections and joins the thread.
 * Separate routes read and change the faults and reset the state.
 */
#include "sandbox_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace kelbrook {

namespace {

// This limit applies both to validating "delay_ms" and to clamping in setFaults.
constexpr int maxDelayMs = 60000;
// Each delayed or stalled request occupies one of these workers for as long as it waits.
constexpr int workerThreads = 32;
const char* const jsonType = "application/json";

void sendJson(httplib::Response& response, int status, const Json& body)
{
    response.status = status;
    // A null body sends only the status line, with no content.
    if (body.is_null())
        return;
    response.set_content(body.dump(), jsonType);
}

std::string addressText(const sockaddr_storage& address)
{
    // The buffer is zero-filled, so a family other than IPv4 or IPv6 yields "".
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
    else if (address.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof text);
    return text;
}

int portOf(const sockaddr_storage& address)
{
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    // Non-IP sockets give -1, so they never match a real port.
    return -1;
}

// The open descriptors of this process.
std::vector<int> openDescriptors()
{
    std::vector<int> descriptors;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const std::string name = entry.path().filename().string();
        // Only all-digit names shorter than ten characters are kept. This skips "." and "..", and
        // stoi never sees a number too large for an int.
        if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos && name.size() < 10)
            descriptors.push_back(std::stoi(name));
    }
    // When /proc cannot be listed, every descriptor below 4096 is tried instead; getsockname fails
    // on descriptors that are not sockets, so those are skipped.
    if (error || descriptors.empty())
        for (int fd = 0; fd < 4096; ++fd)
            descriptors.push_back(fd);
    return descriptors;
}

// Shuts down the accepted connections of this process whose local port is `localPort` and, when
// `remotePort` is not negative, whose peer is that port at `remoteAddress`. The HTTP library owns and
// closes the descriptors; a shut-down socket only makes its reads and writes fail at once.
void shutDownConnections(int localPort, int remotePort = -1, const std::string& remoteAddress = {})
{
    for (const int fd : openDescriptors()) {
        sockaddr_storage local{};
        sockaddr_storage peer{};
        socklen_t localSize = sizeof local;
        socklen_t peerSize = sizeof peer;
        // A listening socket has no peer, so getpeername fails and the listener itself is never
        // shut down.
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0
            || getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0)
            continue;
        if (portOf(local) != localPort)
            continue;
        // The peer is compared by port and by address text in the same inet_ntop form that the
        // HTTP library reports.
        if (remotePort >= 0 && (portOf(peer) != remotePort || addressText(peer) != remoteAddress))
            continue;
        ::shutdown(fd, SHUT_RDWR);
    }
}

void dropConnection(const httplib::Request& request)
{
    // Only this request's own connection is shut down.
    shutDownConnections(request.local_port, request.remote_port, request.remote_addr);
}

bool readBool(const Json& value, const char* key)
{
    // Only a JSON boolean is accepted; "true" or 1 throws.
    if (!value.is_boolean())
        throw std::invalid_argument(std::string("\"") + key + "\" must be true or false.");
    return value.get<bool>();
}

} // namespace

Json SandboxFaults::toJson() const
{
    Json out = Json::object();
    out["refuse"] = refuse;
    out["stall"] = stall;
    out["fail"] = fail;
    out["not_json"] = notJson;
    out["delay_ms"] = delayMs;
    return out;
}

SandboxFaults SandboxFaults::updatedBy(const Json& changes) const
{
    if (!changes.is_object())
        throw std::invalid_argument("Send the faults as a JSON object.");
    // Changes are applied to a copy, so one bad key anywhere throws before any fault changes.
    SandboxFaults next = *this;
    for (const auto& [key, value] : changes.items()) {
        if (key == "refuse")
            next.refuse = readBool(value, "refuse");
        else if (key == "stall")
            next.stall = readBool(value, "stall");
        else if (key == "fail")
            next.fail = readBool(value, "fail");
        else if (key == "not_json")
            next.notJson = readBool(value, "not_json");
        else if (key == "delay_ms") {
            // The range is checked on the 64-bit value before get<int>, so a value such as
            // 5000000000 cannot wrap into range.
            if (!value.is_number_integer() || value.get<std::int64_t>() < 0 || value.get<std::int64_t>() > maxDelayMs)
                throw std::invalid_argument("\"delay_ms\" must be a whole number from 0 to 60000.");
            next.delayMs = value.get<int>();
        } else
            throw std::invalid_argument("There is no fault named \"" + key + "\".");
    }
    return next;
}

SandboxService::SandboxService(Json seed) : _state(std::move(seed)) {}

SandboxService::~SandboxService() { stop(); }

void SandboxService::start(const std::string& host, int port)
{
    if (_thread.joinable())
        throw std::runtime_error("The sandbox is already running.");
    if (port < 0 || port > 65535)
        throw std::runtime_error("The port must be from 0 to 65535.");
    {
        std::lock_guard lock(_faultMutex);
        // _stopping is cleared so that, after a stop and a new start, waiting requests are not
        // dropped at once.
        _stopping = false;
    }
    _server = std::make_unique<httplib::Server>();
    httplib::Server& server = *_server;
    server.new_task_queue = [] { return new httplib::ThreadPool(workerThreads); };
    // Plain address reuse: a second sandbox on a port in use must fail instead of sharing it.
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server.set_tcp_nodelay(true);
    server.set_keep_alive_timeout(2);
    server.set_read_timeout(5);
    // Bodies over 1 MiB are refused by the library with 413, and the error handler supplies that
    // response's message.
    server.set_payload_max_length(1 << 20);

    // For a prefix P, this matches P and P followed by "/…", but not Px.
    const std::string apiPattern = std::string(prefix) + "(/.*)?";
    auto api = [this](const httplib::Request& request, httplib::Response& response) { _handleApi(request, response); };
    server.Get(apiPattern, api);
    server.Post(apiPattern, api);
    server.Put(apiPattern, api);
    server.Patch(apiPattern, api);
    server.Delete(apiPattern, api);
    auto faults = [this](const httplib::Request& request, httplib::Response& response) {
        _handleFaults(request, response);
    };
    server.Get("/_sandbox/faults", faults);
    server.Post("/_sandbox/faults", faults);
    server.Post("/_sandbox/reset", [this](const httplib::Request&, httplib::Response& response) {
        reset();
        sendJson(response, 200, Json{{"data", Json{{"reset", true}}}});
    });
    // What the HTTP library answers by itself (no route, an unreadable request) gets an error body too.
    server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        // A body that a handler has already set is kept.
        if (!response.body.empty())
            return;
        const char* message = response.status == 404   ? "There is no such page."
                              : response.status == 413 ? "The request is too large."
                              : response.status == 400
                                  ? "The request could not be read. A POST without a body needs \"Content-Length: 0\"."
                                  : "The request could not be served.";
        sendJson(response, response.status, Json{{"message", message}});
    });

    // Port 0 lets the system choose a free port, which bind_to_any_port returns (negative on
    // failure). bind_to_port only reports success, so the requested port is kept.
    const int bound = port == 0 ? server.bind_to_any_port(host) : (server.bind_to_port(host, port) ? port : -1);
    if (bound <= 0) {
        _server.reset();
        // _server is dropped so that a later start() can try again.
        throw std::runtime_error("The sandbox cannot listen on " + host + ":" + std::to_string(port) + ".");
    }
    _host = host;
    _port = bound;
    // The server is captured by reference; it lives in _server until stop() resets it after the
    // join.
    _thread = std::thread([&server] { server.listen_after_bind(); });
    // Serving begins on the thread; wait (bounded) so that stop() right after start() cannot miss it.
    for (int i = 0; i < 5000 && !server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void SandboxService::stop()
{
    // Calling stop() without a start(), or calling it twice, does nothing.
    if (!_thread.joinable())
        return;
    {
        std::lock_guard lock(_faultMutex);
        _stopping = true;
    }
    // Stalled and delayed requests wake, see _stopping and drop their connections.
    _faultChanged.notify_all();
    _server->stop();
    // Idle kept-alive connections would hold their worker until their time-out: end them now.
    shutDownConnections(_port);
    // The join waits until listen_after_bind has returned on the server thread.
    _thread.join();
    _server.reset();
}

bool SandboxService::isRunning() const { return _thread.joinable() && _server && _server->is_running(); }

std::string SandboxService::rootUrl() const
{
    const bool v6 = _host.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + _host + "]" : _host) + ":" + std::to_string(_port);
}

std::string SandboxService::baseUrl() const { return rootUrl() + prefix; }

SandboxFaults SandboxService::faults() const
{
    std::lock_guard lock(_faultMutex);
    return _faults;
}

void SandboxService::setFaults(const SandboxFaults& faults)
{
    {
        std::lock_guard lock(_faultMutex);
        _faults = faults;
        // The clamp is applied here too, because setFaults is public and its values need not have
        // come through updatedBy.
        _faults.delayMs = std::clamp(_faults.delayMs, 0, maxDelayMs);
    }
    _faultChanged.notify_all();
}

void SandboxService::reset()
{
    std::lock_guard lock(_stateMutex);
    // Taking the state lock means a reset never lands in the middle of a request.
    _state.reset();
}

bool SandboxService::_waitWhileStalled()
{
    std::unique_lock lock(_faultMutex);
    // The result is false when the wait ended because stop() began.
    _faultChanged.wait(lock, [this] { return _stopping || !_faults.stall; });
    return !_stopping;
}

bool SandboxService::_waitFor(int milliseconds)
{
    std::unique_lock lock(_faultMutex);
    // Only stop() ends this wait early; changing delay_ms does not shorten a delay already under
    // way.
    _faultChanged.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return _stopping; });
    return !_stopping;
}

void SandboxService::_handleApi(const httplib::Request& request, httplib::Response& response)
{
    // This is a copy, so the checks below see one consistent set of faults.
    const SandboxFaults now = faults();
    if (now.refuse) {
        // Nothing is written; shutting the socket makes the client see its connection drop.
        dropConnection(request);
        return;
    }
    // The delay runs first, and the stall is checked after it.
    if (now.delayMs > 0 && !_waitFor(now.delayMs)) {
        dropConnection(request);
        return;
    }
    if (now.stall && !_waitWhileStalled()) {
        dropConnection(request);
        return;
    }
    // The faults may have changed while this request waited.
    const SandboxFaults current = faults();
    if (current.refuse) {
        dropConnection(request);
        return;
    }
    if (current.fail) {
        sendJson(response, 500, Json{{"message", "The shop's server failed. Try again later."}});
        return;
    }
    if (current.notJson) {
        response.status = 200;
        response.set_content("<html><body><h1>502 Bad Gateway</h1></body></html>", "text/html");
        return;
    }

    SandboxRequest call;
    call.method = request.method;
    // The matched path always begins with the prefix; the prefix alone becomes "/".
    call.path = request.path.substr(std::string(prefix).size());
    if (call.path.empty())
        call.path = "/";
    for (const auto& [key, value] : request.params)
        call.query.emplace(key, value);
    // A missing header gives "", which has no "Bearer " prefix, so the guard answers 401.
    call.authorization = request.get_header_value("Authorization");
    // The id stays unset when the header is absent; the shop guard refuses both an absent and a
    // blank header.
    if (request.has_header("X-Company-Id"))
        call.companyId = request.get_header_value("X-Company-Id");
    if (request.has_header("Idempotency-Key"))
        call.idempotencyKey = request.get_header_value("Idempotency-Key");
    call.body = request.body;

    SandboxReply reply;
    try {
        // Only one request at a time reads or changes the sandbox state.
        std::lock_guard lock(_stateMutex);
        reply = _state.handle(call);
    } catch (const std::exception&) {
        reply = SandboxReply::error(500, "The shop's server failed. Try again later.");
    }
    // The header is set only when the handler marks the reply as replayed.
    if (reply.replayed)
        response.set_header("Idempotent-Replayed", "true");
    sendJson(response, reply.status, reply.body);
}

void SandboxService::_handleFaults(const httplib::Request& request, httplib::Response& response)
{
    if (request.method == "POST") {
        // Parsing with exceptions off turns bad JSON into a discarded value, which is reported as
        // 422 below.
        const Json body = Json::parse(request.body, nullptr, false);
        try {
            if (body.is_discarded())
                throw std::invalid_argument("Send the faults as a JSON object.");
            // updatedBy throws for any bad key or value, in which case no fault changes.
            setFaults(faults().updatedBy(body));
        } catch (const std::invalid_argument& error) {
            sendJson(response, 422, Json{{"message", error.what()}});
            return;
        }
    }
    // A GET, or a POST that succeeded, answers with the faults now in force.
    sendJson(response, 200, Json{{"data", faults().toJson()}});
}

} // namespace kelbrook
