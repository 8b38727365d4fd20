// Runs a fuzz target without libFuzzer, for compilers that have none: every seed file of the corpus
// folder, then mutations of the seeds until the given number of seconds has passed. A finding
// crashes the program (or is reported by the sanitizers of the build), which fails the test.
//
//     fuzz_<name>_smoke <corpus folder> [seconds]

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

constexpr std::size_t maxInputBytes = 64 * 1024;

// Pieces that the inputs of this program's targets are made of.
constexpr std::array<std::string_view, 24> dictionary = {
    "{",       "}",         "[",       "]",       "\"",       ":",        ",",         "null",
    "true",    "-1e999",    "\\u0000", "\\ud800", "\r\n",     "\r\n\r\n", "_paise",    "\"data\":",
    "\"id\":", "HTTP/1.1 ", "200 OK",  "chunked", "charset=", "; ",       "0\r\n\r\n", "\xC3\xA9",
};

std::vector<std::string> readSeeds(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file())
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> seeds;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return seeds;
}

void run(const std::string& input)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

// One to eight random edits: flip a bit, replace, insert or erase bytes, copy a slice, or insert a
// piece of the dictionary.
std::string mutate(std::string input, std::mt19937_64& random)
{
    const auto below = [&](std::size_t bound) {
        return bound == 0 ? std::size_t{0} : std::uniform_int_distribution<std::size_t>(0, bound - 1)(random);
    };
    const std::size_t edits = 1 + below(8);
    for (std::size_t i = 0; i < edits; ++i) {
        const std::size_t at = below(input.size() + 1);
        switch (below(6)) {
        case 0:
            if (!input.empty())
                input[below(input.size())] ^= static_cast<char>(1 << below(8));
            break;
        case 1:
            if (!input.empty())
                input[below(input.size())] = static_cast<char>(below(256));
            break;
        case 2:
            input.insert(at, 1, static_cast<char>(below(256)));
            break;
        case 3:
            input.erase(at, below(16));
            break;
        case 4:
            if (!input.empty()) {
                const std::size_t from = below(input.size());
                input.insert(at, input.substr(from, below(64)));
            }
            break;
        default:
            input.insert(at, dictionary[below(dictionary.size())]);
            break;
        }
    }
    if (input.size() > maxInputBytes)
        input.resize(maxInputBytes);
    return input;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <corpus folder> [seconds]\n", argv[0]);
        return 2;
    }
    const double seconds = argc > 2 ? std::atof(argv[2]) : 3.0;
    std::vector<std::string> seeds = readSeeds(argv[1]);
    if (seeds.empty()) {
        std::fprintf(stderr, "no seeds in %s\n", argv[1]);
        return 2;
    }
    for (const std::string& seed : seeds)
        run(seed);
    run({});

    // A fixed start, so that a failure can be repeated.
    std::mt19937_64 random(20261215);
    const auto deadline =
        std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    std::size_t runs = seeds.size() + 1;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string& seed = seeds[std::uniform_int_distribution<std::size_t>(0, seeds.size() - 1)(random)];
        run(mutate(seed, random));
        ++runs;
    }
    std::printf("%zu inputs, %zu seeds, no finding\n", runs, seeds.size());
    return 0;
}
