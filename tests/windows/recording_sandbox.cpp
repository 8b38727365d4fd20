// kelbrook_recording_sandbox: the sandbox shop service behind a front that writes one line per call
// it passes on, so that a test driving a program it cannot look into (the Windows program under
// Wine) can see which calls were made and how they were answered:
//
//   <method> <path> <bearer|none> <status>[ key=<Idempotency-Key>[ replayed]]
//
// "bearer" when the call carried an Authorization header with a bearer token; a call with an
// Idempotency-Key names it, and "replayed" when the service answered it as a repeat of an earlier
// call with that key. The service itself runs in this process on a free loopback port; the front
// listens on the given port. The log is added to, so that a service stopped and started again
// keeps one log.
//
//   kelbrook_recording_sandbox --port N --log FILE [--seed FILE]   serve until SIGINT or SIGTERM
//   kelbrook_recording_sandbox --password-of ID                    print the demo account's password and exit

#include "sandbox_service.h"

#include <httplib.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include <pthread.h>
#include <sys/socket.h>

namespace {

int fail(const std::string& message)
{
    std::cerr << "kelbrook_recording_sandbox: " << message << std::endl;
    return 2;
}

int printPassword(const std::string& identifier)
{
    const kelbrook::Json seed = kelbrook::SandboxState::loadSeedFile(KELBROOK_SANDBOX_SEED);
    for (const auto& account : seed.at("accounts")) {
        if (account.value("identifier", "") == identifier) {
            std::cout << account.value("password", "") << std::endl;
            return 0;
        }
    }
    return fail("no demo account " + identifier);
}

bool carriesBearer(const httplib::Request& request)
{
    const std::string value = request.get_header_value("Authorization");
    return value.rfind("Bearer ", 0) == 0 && value.size() > 7;
}

// Passes one call on to the service and copies its answer back.
class Front {
public:
    Front(int servicePort, const std::string& logPath) : _client("127.0.0.1", servicePort), _log(logPath, std::ios::app)
    {
        _client.set_read_timeout(120);
    }

    bool logOpen() const { return _log.is_open(); }

    void pass(const httplib::Request& request, httplib::Response& response)
    {
        // Every header of the call but those of the connection itself (and those httplib adds
        // about the peer), which the client sets for its own.
        httplib::Headers headers;
        for (const auto& [name, value] : request.headers) {
            if (name == "Host" || name == "Content-Length" || name == "Connection" || name.rfind("REMOTE_", 0) == 0
                || name.rfind("LOCAL_", 0) == 0)
                continue;
            headers.emplace(name, value);
        }
        std::string target = request.path;
        if (!request.params.empty())
            target = request.target;
        const std::string type = request.get_header_value("Content-Type");
        httplib::Result answer = request.method == "POST"     ? _client.Post(target, headers, request.body, type)
                                 : request.method == "PUT"    ? _client.Put(target, headers, request.body, type)
                                 : request.method == "DELETE" ? _client.Delete(target, headers, request.body, type)
                                                              : _client.Get(target, headers);
        if (answer) {
            response.status = answer->status;
            response.set_content(answer->body, answer->get_header_value("Content-Type"));
        } else {
            response.status = 502;
        }
        std::string line = request.method + " " + request.path + " " + (carriesBearer(request) ? "bearer" : "none")
                           + " " + std::to_string(response.status);
        const std::string key = request.get_header_value("Idempotency-Key");
        if (!key.empty())
            line += " key=" + key;
        if (!key.empty() && answer && answer->get_header_value("Idempotent-Replayed") == "true")
            line += " replayed";
        record(line);
    }

private:
    void record(const std::string& line)
    {
        std::lock_guard lock(_mutex);
        _log << line << std::endl;
    }

    httplib::Client _client;
    std::mutex _mutex;
    std::ofstream _log;
};

} // namespace

int main(int argc, char** argv)
{
    int port = 8000;
    std::string logPath;
    std::string seedPath = KELBROOK_SANDBOX_SEED;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return fail("option " + arg + " needs a value");
        const std::string value = argv[++i];
        if (arg == "--password-of")
            return printPassword(value);
        if (arg == "--port")
            port = std::stoi(value);
        else if (arg == "--log")
            logPath = value;
        else if (arg == "--seed")
            seedPath = value;
        else
            return fail("unknown option " + arg);
    }
    if (logPath.empty())
        return fail("--log FILE is needed");

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    try {
        kelbrook::SandboxService service(kelbrook::SandboxState::loadSeedFile(seedPath));
        service.start("127.0.0.1", 0);
        Front front(service.port(), logPath);
        if (!front.logOpen())
            return fail("cannot write " + logPath);
        httplib::Server server;
        const auto pass = [&front](const httplib::Request& request, httplib::Response& response) {
            front.pass(request, response);
        };
        server.Get(".*", pass);
        server.Post(".*", pass);
        server.Put(".*", pass);
        server.Delete(".*", pass);
        // The port may still hold connections of an earlier run in TIME_WAIT: reuse it.
        server.set_socket_options([](int socket) {
            const int yes = 1;
            setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        if (!server.bind_to_port("127.0.0.1", port))
            return fail("cannot listen on 127.0.0.1:" + std::to_string(port));
        std::thread serving([&server] { server.listen_after_bind(); });
        std::cout << "Recording sandbox on 127.0.0.1:" << port << std::endl;
        int received = 0;
        sigwait(&signals, &received);
        server.stop();
        serving.join();
        service.stop();
    } catch (const std::exception& error) {
        return fail(error.what());
    }
    return 0;
}
