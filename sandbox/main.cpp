// kelbrook_sandbox: the demo shop service as a program. Serves until interrupted (Ctrl+C or SIGTERM).

#include "sandbox_service.h"

#include <csignal>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

namespace {

// Printed to stdout for --help and after every argument error to stderr.
const char* const usage = "Usage: kelbrook_sandbox [options]\n"
                          "\n"
                          "Runs the demo shop service with the seeded accounts and shops, at\n"
                          "http://<host>:<port>/api/v1. Stop it with Ctrl+C.\n"
                          "\n"
                          "Options:\n"
                          "  --host ADDRESS   address to listen on (default 127.0.0.1; anything else\n"
                          "                   opens the demo accounts and the fault control to the network)\n"
                          "  --port N         port to listen on (default 8000; 0 picks a free port)\n"
                          "  --seed FILE      seed data (default: the sandbox's seed/demo.json)\n"
                          "  --refuse         start closing every connection without an answer\n"
                          "  --stall          start holding every request before its answer\n"
                          "  --fail           start answering every request with status 500\n"
                          "  --not-json       start answering every request with a body that is not JSON\n"
                          "  --delay-ms N     slow every answer by N milliseconds (0 to 60000)\n"
                          "  --help           show this text\n"
                          "\n"
                          "Faults apply to the paths under /api/v1 and can be changed while running:\n"
                          "  GET  /_sandbox/faults   the current faults\n"
                          "  POST /_sandbox/faults   change some, e.g. {\"stall\": true} or {\"delay_ms\": 0}\n"
                          "  POST /_sandbox/reset    put every record back as the seed has it\n";

// Reports an argument error followed by the usage; exit status 2 keeps argument errors apart from
// status 1 for failures while running.
int fail(const std::string& message)
{
    std::cerr << "kelbrook_sandbox: " << message << "\n\n" << usage;
    return 2;
}

// Accepts plain decimal digits only, so signs, spaces and hex are refused; the six-digit cap keeps
// std::stoi far from int overflow, and the range check then refuses values such as "999999" for a
// port. Leading zeros pass: "08000" gives 8000. On refusal out is left unchanged.
bool parseInt(const std::string& text, int low, int high, int& out)
{
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int value = std::stoi(text);
    if (value < low || value > high)
        return false;
    out = value;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::string host = "127.0.0.1";
    int port = 8000;
    std::string seedPath = KELBROOK_SANDBOX_SEED;
    kelbrook::SandboxFaults faults;

    // Options are read left to right; a repeated option overwrites the earlier one, and the first
    // bad option ends the program before the seed is read or anything starts.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as the option's value and moves i past it; false when the option
        // is the last argument.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "--help" || arg == "-h") {
            std::cout << usage;
            return 0;
        } else if (arg == "--host") {
            // An empty value counts as missing, e.g. --host "".
            if (!value(host) || host.empty())
                return fail("--host needs an address.");
        } else if (arg == "--port") {
            if (!value(text) || !parseInt(text, 0, 65535, port))
                return fail("--port needs a number from 0 to 65535.");
        } else if (arg == "--seed") {
            if (!value(seedPath) || seedPath.empty())
                return fail("--seed needs a file.");
        } else if (arg == "--refuse") {
            faults.refuse = true;
        } else if (arg == "--stall") {
            faults.stall = true;
        } else if (arg == "--fail") {
            faults.fail = true;
        } else if (arg == "--not-json") {
            faults.notJson = true;
        } else if (arg == "--delay-ms") {
            // Parses straight into the fault settings, which setFaults applies before the service
            // starts.
            if (!value(text) || !parseInt(text, 0, 60000, faults.delayMs))
                return fail("--delay-ms needs a number from 0 to 60000.");
        } else {
            return fail("unknown option " + arg + ".");
        }
    }

    // Signals are taken by sigwait below; block them before any thread starts so all inherit it.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    try {
        // Any exception from loading the seed, setting faults, starting, printing or stopping
        // lands in the handler below and gives exit status 1.
        kelbrook::SandboxService service(kelbrook::SandboxState::loadSeedFile(seedPath));
        service.setFaults(faults);
        service.start(host, port);
        std::cout << "Sandbox shop service at " << service.baseUrl() << "\n"
                  << "Fault control at " << service.rootUrl() << "/_sandbox/faults; faults now "
                  << faults.toJson().dump() << "\n"
                  << "Press Ctrl+C to stop." << std::endl;
        if (host != "127.0.0.1" && host != "::1" && host != "localhost")
            std::cout << "Note: listening on " << host
                      << ": the demo accounts and the fault control can be reached from the network." << std::endl;
        int received = 0;
        // The main thread sleeps here until SIGINT or SIGTERM arrives; because both are blocked,
        // they are taken here instead of ending the process, so stop always runs on a normal
        // interrupt.
        sigwait(&signals, &received);
        std::cout << "Stopping." << std::endl;
        service.stop();
    } catch (const std::exception& error) {
        std::cerr << "kelbrook_sandbox: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
