/*
 * Implements three loopback test servers that share the RecordedRequest parsing helpers.
 * LoopbackServer sends every method on any path to one serve lambda, which records the request
 * under the State mutex and then calls the current handler outside the lock. RawSocketServer runs
 * its own accept loop on a thread and starts one worker per connection; each worker reads one
 * request and then walks the script. Writing a byte to the stop pipe in the destructor wakes every
 * poll, so the accept loop and the workers finish before they are joined. RefusingPort only binds
 * a socket and never listens.
 */
#include "support/loopback_server.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace kelbrook::test {

namespace {

// Lengths are compared first, so the three-iterator std::equal never reads past the end of b. Each
// char is cast to unsigned char because tolower on a negative char is undefined.
bool equalsIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

void splitTarget(RecordedRequest& request)
{
    // For "/a?x=1" the path is "/a" and the query is "x=1". With no '?', substr(0, npos) keeps the
    // whole target and the query stays empty. "/a?" also gives an empty query.
    const auto mark = request.target.find('?');
    request.path = request.target.substr(0, mark);
    request.query = mark == std::string::npos ? std::string() : request.target.substr(mark + 1);
}

std::string loopbackUrl(int port, const std::string& prefix)
{
    return "http://127.0.0.1:" + std::to_string(port) + prefix;
}

// A TCP socket bound to 127.0.0.1 on an ephemeral port; returns the socket and writes the port.
int bindLoopback(int& port)
{
    // SOCK_CLOEXEC keeps the socket out of processes the test starts through exec.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket() failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, and getsockname below reads back which one it
    // chose.
    address.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        throw std::runtime_error("bind() failed");
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

} // namespace

// ---- RecordedRequest ----------------------------------------------------------------------------

bool RecordedRequest::hasHeader(const std::string& name) const { return headerCount(name) > 0; }

std::string RecordedRequest::header(const std::string& name) const
{
    // The first matching header wins. An empty value and a missing header both yield "", so use
    // hasHeader to tell them apart.
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringCase(key, name))
            return value;
    }
    return {};
}

std::size_t RecordedRequest::headerCount(const std::string& name) const
{
    // Repeated headers are each counted, so two "Accept" lines give 2.
    return static_cast<std::size_t>(std::count_if(headers.begin(), headers.end(),
                                                  [&](const auto& h) { return equalsIgnoringCase(h.first, name); }));
}

// ---- LoopbackServer -----------------------------------------------------------------------------

struct LoopbackServer::State {
    httplib::Server server;
    mutable std::mutex mutex;
    // The mutex guards handler and requests; server is used only through its own thread-aware
    // calls.
    Handler handler;
    std::vector<RecordedRequest> requests;
};

LoopbackServer::LoopbackServer() : _state(std::make_shared<State>())
{
    _state->handler = [](const RecordedRequest&) { return ScriptedResponse{200, "{}"}; };

    // Only a raw State pointer is captured here. The listen thread holds its own shared_ptr, which
    // keeps State alive while requests are being served.
    const auto serve = [state = _state.get()](const httplib::Request& in, httplib::Response& out) {
        RecordedRequest request;
        request.method = in.method;
        request.target = in.target;
        splitTarget(request);
        for (const auto& [name, value] : in.headers) {
            // The server adds these itself; they did not come from the client.
            if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT")
                continue;
            request.headers.emplace_back(name, value);
        }
        request.body = in.body;

        // The request is recorded before the handler runs, so it shows up even if the handler
        // throws. The handler is copied under the lock and called outside it, so a slow handler
        // never blocks requests() on the test thread.
        Handler handler;
        {
            std::lock_guard lock(state->mutex);
            state->requests.push_back(request);
            handler = state->handler;
        }
        ScriptedResponse response = handler(request);
        out.status = response.status;
        for (const auto& [name, value] : response.headers)
            out.set_header(name, value);
        if (response.contentType)
            out.set_header("Content-Type", *response.contentType);
        out.body = std::move(response.body);
    };
    // httplib treats the pattern as a regex, and ".*" matches every path.
    const std::string any = ".*";
    _state->server.Get(any, serve)
        .Post(any, serve)
        .Put(any, serve)
        .Patch(any, serve)
        .Delete(any, serve)
        .Options(any, serve);
    // One request per connection: the server closes after answering, so stopping never waits on an
    // idle keep-alive connection.
    _state->server.set_keep_alive_max_count(1);
    // A client that connects and then stays silent frees the server thread after 2 s.
    _state->server.set_read_timeout(2, 0);

    // bind_to_any_port returns the chosen port, or a non-positive value on failure.
    _port = _state->server.bind_to_any_port("127.0.0.1");
    if (_port <= 0)
        throw std::runtime_error("LoopbackServer could not bind to 127.0.0.1");
    // The socket listens from here on; connections wait in the backlog until the loop accepts them.
    _thread = std::thread([state = _state] { state->server.listen_after_bind(); });
    // stop() only takes effect once the accept loop runs, so wait for it (bounded).
    for (int i = 0; i < 5000 && !_state->server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!_state->server.is_running()) {
        // A constructor that throws runs no destructor. A std::thread member that is still
        // joinable when destroyed would call std::terminate, so the thread is detached here.
        _thread.detach();
        throw std::runtime_error("LoopbackServer did not start");
    }
}

LoopbackServer::~LoopbackServer()
{
    // stop() ends listen_after_bind, and the join then returns.
    _state->server.stop();
    if (_thread.joinable())
        _thread.join();
}

std::string LoopbackServer::baseUrl(const std::string& prefix) const { return loopbackUrl(_port, prefix); }

void LoopbackServer::respond(ScriptedResponse response)
{
    // Each call of the handler returns a fresh copy of the stored response.
    setHandler([response = std::move(response)](const RecordedRequest&) { return response; });
}

void LoopbackServer::setHandler(Handler handler)
{
    std::lock_guard lock(_state->mutex);
    _state->handler = std::move(handler);
}

std::vector<RecordedRequest> LoopbackServer::requests() const
{
    std::lock_guard lock(_state->mutex);
    // A copy is returned, so the caller can iterate it while the server thread keeps appending.
    return _state->requests;
}

std::size_t LoopbackServer::requestCount() const
{
    std::lock_guard lock(_state->mutex);
    return _state->requests.size();
}

RecordedRequest LoopbackServer::lastRequest() const
{
    std::lock_guard lock(_state->mutex);
    if (_state->requests.empty()) {
        // ADD_FAILURE does not abort the test; an empty request is returned so the caller can
        // carry on.
        ADD_FAILURE() << "the loopback server has received no request";
        return {};
    }
    return _state->requests.back();
}

void LoopbackServer::clearRequests()
{
    std::lock_guard lock(_state->mutex);
    _state->requests.clear();
}

// ---- RawSocketServer ----------------------------------------------------------------------------

struct RawSocketServer::State {
    std::vector<RawStep> script;
    int listener = -1;
    // Nothing ever reads the stop byte, so the pipe stays readable for every later poll in every
    // thread.
    int stopPipe[2] = {-1, -1}; // readable once the server is stopping
    mutable std::mutex mutex;
    std::vector<RecordedRequest> requests;
    // Counts accepted connections, whether or not a full request arrived on them.
    std::size_t connections = 0;
    std::size_t clientClosed = 0;
    // One thread per accepted connection; they are joined only in the destructor.
    std::vector<std::thread> workers;

    // Waits until fd is readable, the server stops, or the time passes (-1: no limit).
    // Returns 1 readable, 0 timed out, -1 stopping.
    int waitReadable(int fd, int timeoutMs) const
    {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
        for (;;) {
            // EINTR retries with the full timeout again. Any other error, like a timeout, returns
            // 0.
            const int ready = ::poll(fds, 2, timeoutMs);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return 0;
            // Stop is checked before data, so a stopping server reports -1 even when fd is
            // readable too.
            if (fds[1].revents != 0)
                return -1;
            return 1;
        }
    }

    bool stopping() const
    {
        pollfd fd{stopPipe[0], POLLIN, 0};
        return ::poll(&fd, 1, 0) > 0;
    }

    bool sendAll(int connection, const std::string& bytes) const
    {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE,
            // which would kill the test process.
            const ssize_t n = ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    void noteClientClosed()
    {
        std::lock_guard lock(mutex);
        ++clientClosed;
    }

    // Sends the bytes again and again until the client goes away or the server stops. The socket is
    // non-blocking meanwhile so that a client that stops reading cannot hold the thread forever.
    void stream(int connection, const RawStep& step)
    {
        // The old flags are kept so that blocking mode is restored once streaming ends.
        const int flags = ::fcntl(connection, F_GETFL, 0);
        ::fcntl(connection, F_SETFL, flags | O_NONBLOCK);
        std::size_t offset = 0;
        while (!stopping()) {
            const ssize_t n = ::send(connection, step.bytes.data() + offset, step.bytes.size() - offset, MSG_NOSIGNAL);
            // When the buffer is full, wait up to 100 ms for room or for stop. POLLERR or POLLHUP
            // means the client has gone.
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd fds[2] = {{connection, POLLOUT, 0}, {stopPipe[0], POLLIN, 0}};
                ::poll(fds, 2, 100);
                if ((fds[0].revents & (POLLERR | POLLHUP)) != 0) {
                    noteClientClosed();
                    break;
                }
                continue;
            }
            if (n <= 0) {
                noteClientClosed();
                break;
            }
            offset += static_cast<std::size_t>(n);
            // A partial send resumes at offset. After a whole copy has gone out, offset goes back
            // to 0 for the next repeat.
            if (offset < step.bytes.size())
                continue;
            offset = 0;
            if (step.time.count() > 0) {
                // POLLRDHUP ends the pause early once the client shuts down its side.
                pollfd fds[2] = {{connection, POLLRDHUP, 0}, {stopPipe[0], POLLIN, 0}};
                ::poll(fds, 2, static_cast<int>(step.time.count()));
            }
        }
        ::fcntl(connection, F_SETFL, flags);
    }

    void serve(int connection)
    {
        RecordedRequest request;
        // The request is recorded only when a complete head arrived; the script runs either way.
        if (readRequest(connection, request)) {
            std::lock_guard lock(mutex);
            requests.push_back(std::move(request));
        }
        for (const RawStep& step : script) {
            switch (step.kind) {
            case RawStep::Kind::send:
                sendAll(connection, step.bytes);
                break;
            case RawStep::Kind::stream:
                stream(connection, step);
                break;
            case RawStep::Kind::wait: {
                // Polling the stop pipe lets the destructor cut a long wait short.
                pollfd fd{stopPipe[0], POLLIN, 0};
                ::poll(&fd, 1, static_cast<int>(step.time.count()));
                break;
            }
            case RawStep::Kind::close:
                ::shutdown(connection, SHUT_RDWR);
                ::close(connection);
                return;
            case RawStep::Kind::reset: {
                // Lingering with a zero timeout makes close send RST and drop unsent data, instead
                // of an orderly FIN.
                linger option{1, 0};
                ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &option, sizeof option);
                ::close(connection);
                return;
            }
            case RawStep::Kind::hold: {
                // Drain whatever the client sends until the server stops or the client goes away.
                char buffer[4096];
                // With no timeout, waitReadable leaves this loop only when stop is signalled, or
                // on a poll error. A recv of 0 (EOF) is counted as the client closing.
                while (waitReadable(connection, -1) == 1) {
                    if (::recv(connection, buffer, sizeof buffer, 0) <= 0) {
                        noteClientClosed();
                        break;
                    }
                }
                ::close(connection);
                return;
            }
            }
            // Checked after each step, so a stopping server skips the steps that remain.
            if (stopping())
                break;
        }
        ::shutdown(connection, SHUT_RDWR);
        ::close(connection);
    }

    // Reads one request head and the body its Content-Length announces (at most 5 s of silence).
    bool readRequest(int connection, RecordedRequest& request)
    {
        std::string data;
        char buffer[4096];
        std::size_t headEnd = std::string::npos;
        // Gives up and returns false after 5 s of silence, on EOF, or on stop, as long as no blank
        // line has arrived.
        while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
            if (waitReadable(connection, 5000) != 1)
                return false;
            const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0)
                return false;
            data.append(buffer, static_cast<std::size_t>(n));
        }
        // The head keeps the CRLF of its last header line, so each line in the loop below ends in
        // "\r\n". For "GET /a HTTP/1.1\r\nHost: x\r\n\r\n" the head is "GET /a HTTP/1.1\r\nHost:
        // x\r\n".
        const std::string head = data.substr(0, headEnd + 2);
        std::size_t lineEnd = head.find("\r\n");
        const std::string requestLine = head.substr(0, lineEnd);
        const auto firstSpace = requestLine.find(' ');
        const auto secondSpace = requestLine.find(' ', firstSpace + 1);
        request.method = requestLine.substr(0, firstSpace);
        request.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
        splitTarget(request);
        std::size_t pos = lineEnd + 2;
        while (pos < head.size()) {
            lineEnd = head.find("\r\n", pos);
            const std::string line = head.substr(pos, lineEnd - pos);
            pos = lineEnd + 2;
            const auto colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            std::string value = line.substr(colon + 1);
            // Leading spaces and tabs are stripped from the value; trailing ones stay.
            value.erase(0, value.find_first_not_of(" \t"));
            request.headers.emplace_back(line.substr(0, colon), value);
        }
        std::size_t length = 0;
        for (const char c : request.header("Content-Length")) {
            // Parsing stops at the first non-digit, or once the length passes 2^30, which keeps
            // the multiply from overflowing. "12" gives 12, and "abc" or a missing header gives 0.
            if (c < '0' || c > '9' || length > (std::size_t{1} << 30))
                break;
            length = length * 10 + static_cast<std::size_t>(c - '0');
        }
        // Bytes that arrived in the same reads as the head already count toward the body.
        request.body = data.substr(headEnd + 4);
        // A body cut short by silence or EOF is kept as it is, and the request still counts as
        // read.
        while (request.body.size() < length) {
            if (waitReadable(connection, 5000) != 1)
                break;
            const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            request.body.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }
};

RawSocketServer::RawSocketServer(std::vector<RawStep> script) : _state(std::make_shared<State>())
{
    _state->script = std::move(script);
    if (::pipe2(_state->stopPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2() failed");
    _state->listener = bindLoopback(_port);
    if (::listen(_state->listener, 16) != 0)
        throw std::runtime_error("listen() failed");

    _thread = std::thread([state = _state] {
        // With no timeout, the loop ends only when stop is signalled or poll fails.
        while (state->waitReadable(state->listener, -1) == 1) {
            const int connection = ::accept4(state->listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            // Counting and starting the worker under the lock guarantees that the destructor's
            // swap sees every worker.
            std::lock_guard lock(state->mutex);
            ++state->connections;
            state->workers.emplace_back([state, connection] { state->serve(connection); });
        }
    });
}

RawSocketServer::~RawSocketServer()
{
    const char stop = 's';
    [[maybe_unused]] const auto written = ::write(_state->stopPipe[1], &stop, 1);
    // The accept thread is joined first, so no worker can be added after the swap below.
    if (_thread.joinable())
        _thread.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(_state->mutex);
        workers.swap(_state->workers);
    }
    for (auto& worker : workers)
        worker.join();
    ::close(_state->listener);
    ::close(_state->stopPipe[0]);
    ::close(_state->stopPipe[1]);
}

std::string RawSocketServer::baseUrl(const std::string& prefix) const { return loopbackUrl(_port, prefix); }

std::vector<RecordedRequest> RawSocketServer::requests() const
{
    std::lock_guard lock(_state->mutex);
    return _state->requests;
}

std::size_t RawSocketServer::connectionCount() const
{
    std::lock_guard lock(_state->mutex);
    return _state->connections;
}

std::size_t RawSocketServer::clientClosedCount() const
{
    std::lock_guard lock(_state->mutex);
    return _state->clientClosed;
}

// ---- RefusingPort -------------------------------------------------------------------------------

RefusingPort::RefusingPort() : _socket(bindLoopback(_port)) {}

// Closing the socket frees the port for reuse.
RefusingPort::~RefusingPort() { ::close(_socket); }

std::string RefusingPort::baseUrl(const std::string& prefix) const { return loopbackUrl(_port, prefix); }

} // namespace kelbrook::test
