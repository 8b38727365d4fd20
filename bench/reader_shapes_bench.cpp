// The answer shapes that cost readers more than their size when a reader is not linear: each read at
// two sizes, in a child process of its own, printing the time taken and the memory added at its
// peak, so that growth with size shows.
//
//     build/release/bench/reader_shapes_bench                 every shape at both sizes
//     build/release/bench/reader_shapes_bench wide_object     one shape at both sizes
//     build/release/bench/reader_shapes_bench stored_record 1000000   one shape at one size
//     shape=wide_object size=100000 input_mib=1.6 ms=... peak_extra_mib=...
//
// Run it from a release build.

#include "core/api/http_response_parser.h"
#include "core/api/service_envelope.h"
#include "core/records/rental_parties.h"
#include "core/records/shop_record.h"

#include <malloc.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace kelbrook;

// A figure of /proc/self/status in MiB ("VmRSS:", "VmHWM:").
double statusMib(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0)
            return std::stod(line.substr(length)) / 1024.0;
    }
    return -1;
}

// CPU time of this process in milliseconds: what the work cost, whatever else the machine does.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Resets the peak resident size to the present one, so the peak read later is the case's own.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// An object of `members` members "k0": 0, "k1": 1, ...
std::string wideObjectText(int members)
{
    std::string text = "{";
    for (int i = 0; i < members; ++i) {
        if (i > 0)
            text += ',';
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i);
    }
    text += '}';
    return text;
}

// A body of 1-byte chunks, `bytes` of them, with its head.
std::string oneByteChunks(int bytes)
{
    std::string wire = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
    wire.reserve(wire.size() + static_cast<std::size_t>(bytes) * 6 + 5);
    for (int i = 0; i < bytes; ++i) {
        wire += "1\r\n";
        wire += static_cast<char>('a' + i % 26);
        wire += "\r\n";
    }
    wire += "0\r\n\r\n";
    return wire;
}

struct Shape {
    const char* name;
    int sizes[2];
    std::function<std::string(int)> make;
    std::function<std::size_t(const std::string&)> read; // a figure of the result, so nothing is skipped
};

std::vector<Shape> shapes()
{
    return {
        {"wide_object",
         {50000, 100000},
         [](int n) { return "{\"data\":" + wideObjectText(n) + "}"; },
         [](const std::string& text) { return readDataObjectText(text).text().size(); }},
        {"wide_object_value", // the same answer built as a JSON value, as object answers once were
         {50000, 100000},
         [](int n) { return "{\"data\":" + wideObjectText(n) + "}"; },
         [](const std::string& text) { return readDataObject(parseServiceJson(text)).size(); }},
        {"error_body",
         {25000, 50000},
         [](int n) { return "{\"message\":\"Sign in again.\",\"detail\":" + wideObjectText(n) + "}"; },
         [](const std::string& text) { return readApiMessage(text).size(); }},
        {"wide_record",
         {100000, 200000},
         [](int n) { return "{\"data\":[" + wideObjectText(n) + "]}"; },
         [](const std::string& text) { return shopRecords(readDataListText(text)).size(); }},
        {"stored_record",
         {25000, 200000},
         [](int n) {
             std::string text = "[";
             text += wideObjectText(n);
             text += ']';
             return text;
         },
         [](const std::string& text) {
             // A saved copy of a list as the rentals page reads it back: its records, each record's
             // parties (the card's lines) and its whole value (the details sheet).
             const std::optional<JsonObjectList> objects = readStoredObjectList(text);
             if (!objects)
                 throw std::runtime_error("the stored list was not read");
             std::size_t figure = 0;
             for (const ShopRecord& record : shopRecords(*objects))
                 figure += rentalParties(record).status.size() + record.raw().value().size();
             return figure;
         }},
        {"one_byte_chunks",
         {1 << 20, 4 << 20},
         oneByteChunks,
         [](const std::string& wire) {
             // Fed as a socket hands it over: 256 KiB at a time.
             HttpResponseParser parser(std::int64_t{1} << 30);
             for (std::size_t at = 0; at < wire.size(); at += 256 * 1024)
                 parser.feed(std::string_view(wire).substr(at, 256 * 1024));
             if (parser.progress() != HttpResponseParser::Progress::complete)
                 throw std::runtime_error("the chunked body was not read");
             return parser.body().size();
         }},
        {"empty_objects",
         {2500000, 5000000},
         [](int n) {
             std::string text = "{\"data\":[";
             text.reserve(static_cast<std::size_t>(n) * 3 + 16);
             for (int i = 0; i < n; ++i)
                 text += i > 0 ? ",{}" : "{}";
             return text + "]}";
         },
         [](const std::string& text) { return shopRecords(readDataListText(text)).size(); }},
    };
}

// One shape at one size, in this (child) process.
int runCase(const Shape& shape, int size)
{
    const std::string input = shape.make(size);
    malloc_trim(0);
    resetPeak();
    const double before = statusMib("VmRSS:");
    const double cpuStart = cpuMs();
    const auto start = std::chrono::steady_clock::now();
    const std::size_t figure = shape.read(input);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const double cpu = cpuMs() - cpuStart;
    std::printf("shape=%s size=%d input_mib=%.2f ms=%.1f cpu_ms=%.1f peak_extra_mib=%.1f result=%zu\n", shape.name,
                size, input.size() / 1048576.0, ms, cpu, statusMib("VmHWM:") - before, figure);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const char* only = argc > 1 ? argv[1] : nullptr;
    const int onlySize = argc > 2 ? std::atoi(argv[2]) : 0;
    int failures = 0;
    for (const Shape& shape : shapes()) {
        if (only && std::strcmp(only, shape.name) != 0)
            continue;
        const std::vector<int> sizes = onlySize > 0 ? std::vector<int>{onlySize}
                                                    : std::vector<int>(std::begin(shape.sizes), std::end(shape.sizes));
        for (const int size : sizes) {
            std::fflush(stdout);
            const pid_t child = fork();
            if (child == 0)
                _exit(runCase(shape, size));
            int status = 0;
            waitpid(child, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                std::printf("shape=%s size=%d failed\n", shape.name, size);
                ++failures;
            }
        }
    }
    return failures == 0 ? 0 : 1;
}
