// Decoding a list envelope as the shop client does: the response text parsed into Json, then the
// objects of its "data" array taken out with readDataList. 10,000 rental objects, about 3 MB.
//
// Run: build/<dir>/bench/foundation_envelope_bench   (a Release build for meaningful figures)

#include "core/api/service_envelope.h"

#include "rental_envelope.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using kelbrook::Json;
using kelbrook::bench::rentalEnvelope;

const std::string& envelopeText()
{
    static const std::string text = rentalEnvelope(10'000);
    return text;
}

// Parse, then move the objects out (what the client's list operations do).
void BM_DecodeListEnvelope(benchmark::State& state)
{
    const std::string& text = envelopeText();
    for (auto _ : state) {
        Json value = Json::parse(text);
        std::vector<Json> objects = kelbrook::readDataList(std::move(value));
        benchmark::DoNotOptimize(objects.data());
        if (objects.size() != 10'000)
            state.SkipWithError("wrong object count");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["envelope_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_DecodeListEnvelope)->Unit(benchmark::kMillisecond);

// The same with the copying reader, for comparison.
void BM_DecodeListEnvelopeCopying(benchmark::State& state)
{
    const std::string& text = envelopeText();
    for (auto _ : state) {
        const Json value = Json::parse(text);
        std::vector<Json> objects = kelbrook::readDataList(value);
        benchmark::DoNotOptimize(objects.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_DecodeListEnvelopeCopying)->Unit(benchmark::kMillisecond);

// Parsing alone, to show what the reader adds.
void BM_ParseOnly(benchmark::State& state)
{
    const std::string& text = envelopeText();
    for (auto _ : state) {
        Json value = Json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
