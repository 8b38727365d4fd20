#pragma once

#include "core/json/json_value.h"
#include "sandbox_state.h"

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace kelbrook {

// The ways the sandbox can be told to misbehave. Each applies to every request under the service
// prefix; the control endpoint under "/_sandbox/" always answers normally.
struct SandboxFaults {
    bool refuse = false;  // close each connection as soon as a request arrives, answering nothing
    bool stall = false;   // hold every request before its response head until switched off or stopped
    bool fail = false;    // answer 500 with an error body
    bool notJson = false; // answer 200 with a body that is not JSON
    int delayMs = 0;      // wait this long before answering (0 to 60000)

    // {"refuse": ..., "stall": ..., "fail": ..., "not_json": ..., "delay_ms": ...}
    Json toJson() const;
    // Applies the members present in an object to a copy of this; std::invalid_argument for an
    // unknown member or a value of the wrong kind or range.
    SandboxFaults updatedBy(const Json& changes) const;

    bool operator==(const SandboxFaults&) const = default;
};

// The demo shop service over HTTP. start() binds (loopback unless told otherwise) and serves on a
// background thread; stop() ends every stalled or delayed request and joins the thread.
class SandboxService {
public:
    static constexpr const char* prefix = "/api/v1";

    explicit SandboxService(Json seed);
    ~SandboxService();

    SandboxService(const SandboxService&) = delete;
    SandboxService& operator=(const SandboxService&) = delete;

    // Binds to host:port (port 0: an ephemeral port) and starts serving. Throws std::runtime_error
    // when the address cannot be bound or the service is already running.
    void start(const std::string& host = "127.0.0.1", int port = 0);
    void stop();
    bool isRunning() const;

    int port() const { return _port; }
    std::string host() const { return _host; }
    // "http://<host>:<port>/api/v1": what the app's client is given as its base address.
    std::string baseUrl() const;
    // "http://<host>:<port>": the root, where the control endpoint "/_sandbox/faults" lives.
    std::string rootUrl() const;

    SandboxFaults faults() const;
    void setFaults(const SandboxFaults& faults);
    // Every record back to the seed; applied drafts forgotten; tokens stay valid.
    void reset();

private:
    void _handleApi(const httplib::Request& request, httplib::Response& response);
    void _handleFaults(const httplib::Request& request, httplib::Response& response);
    // Waits while stalled, or for the given time; false once the service is stopping.
    bool _waitWhileStalled();
    bool _waitFor(int milliseconds);

    std::unique_ptr<httplib::Server> _server;
    std::thread _thread;
    std::string _host;
    int _port = 0;

    mutable std::mutex _stateMutex; // guards _state
    SandboxState _state;

    mutable std::mutex _faultMutex; // guards _faults and _stopping
    std::condition_variable _faultChanged;
    SandboxFaults _faults;
    bool _stopping = false;
};

} // namespace kelbrook
