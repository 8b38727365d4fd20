// Decoding a service list all the way into list records: the text of a {"data": [...]} envelope
// parsed, unwrapped and turned into ShopRecords, at 10,000 and 100,000 rentals. Two envelopes: flat
// rentals shaped like those of foundation_envelope_bench (so the two compare directly), and rentals
// with a nested customer and a list of items. Also what holding the records costs in memory.
//
// Run: build/<dir>/bench/foundation_records_bench   (a Release build for meaningful figures)
#include "core/api/service_envelope.h"
#include "core/json/json_object_list.h"
#include "core/records/shop_record.h"

#include "rental_envelope.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using kelbrook::Json;

constexpr int kObjects = 10000;

// Flat rentals: the same generator as the envelope benchmark's.
std::string flatEnvelope(int count) { return kelbrook::bench::rentalEnvelope(count); }

// Rentals with a nested customer and a list of items.
std::string nestedEnvelope(int count)
{
    std::string text = R"({"data":[)";
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        if (i > 0)
            text += ',';
        text += R"({"id":)" + n;
        text += R"(,"number":"RN-)" + n + R"(","status":")" + (i % 3 == 0 ? "ACTIVE" : "OVERDUE") + '"';
        text += R"(,"customer":{"id":)" + std::to_string(i % 977) + R"(,"full_name":"Veve Vuz )" + n
                + R"(","mobile":"+9198765)" + std::to_string(10000 + i % 90000) + R"(","city":"पुणे"})";
        text += R"(,"items":[{"id":1,"name":"Hammer drill","code":"EQ-)" + n + R"("},{"id":2,"name":"Mixer"}])";
        text += R"(,"deposit_paise":)" + std::to_string(250000 + i) + R"(,"rent_paise":)" + std::to_string(45050 + i)
                + R"(,"late_fee_paise":)" + std::to_string(i % 5 == 0 ? 15000 : 0);
        text += R"(,"notes":null,"rate":12.5})";
    }
    text += "]}";
    return text;
}

// The envelope of `count` rentals of a shape (0 flat, 1 nested), made once.
const std::string& envelope(int shape, int count)
{
    static std::map<std::pair<int, int>, std::string> made;
    auto [at, added] = made.try_emplace({shape, count});
    if (added)
        at->second = shape == 0 ? flatEnvelope(count) : nestedEnvelope(count);
    return at->second;
}

void setBytes(benchmark::State& state, const std::string& text)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["envelope_bytes"] = static_cast<double>(text.size());
}

// The whole step from the answer's text to the records a list shows.
std::vector<kelbrook::ShopRecord> decodeList(const std::string& text)
{
    return kelbrook::shopRecords(kelbrook::readDataListText(text));
}

// Fails the run when the records are not one per object, and keeps them from being optimised away.
void useRecords(benchmark::State& state, const std::vector<kelbrook::ShopRecord>& records, int count)
{
    if (records.size() != static_cast<std::size_t>(count))
        state.SkipWithError("wrong record count");
    benchmark::DoNotOptimize(records.data());
    benchmark::ClobberMemory();
}

// Text to records: parse, unwrap the "data" objects, build one ShopRecord per object.
void BM_EnvelopeToShopRecords(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(1));
    const std::string& text = envelope(static_cast<int>(state.range(0)), count);
    for (auto _ : state)
        useRecords(state, decodeList(text), count);
    setBytes(state, text);
}
BENCHMARK(BM_EnvelopeToShopRecords)
    ->ArgNames({"nested", "records"})
    ->ArgsProduct({{0, 1}, {10000, 100000}})
    ->Unit(benchmark::kMillisecond);

// Resident memory of this process in bytes, after handing freed memory back to the system.
double residentBytes()
{
    malloc_trim(0);
    long pages = 0;
    long resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// What holding the records of a list costs: resident memory and heap in use added by decoding it and
// keeping the records (the answer's text itself not counted), per record and against the text's size.
void BM_HeldRecordsMemory(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(1));
    const std::string& text = envelope(static_cast<int>(state.range(0)), count);
    double resident = 0;
    double heap = 0;
    for (auto _ : state) {
        const double residentBefore = residentBytes();
        const double heapBefore = static_cast<double>(mallinfo2().uordblks);
        std::vector<kelbrook::ShopRecord> records = decodeList(text);
        resident = residentBytes() - residentBefore;
        heap = static_cast<double>(mallinfo2().uordblks) - heapBefore;
        benchmark::DoNotOptimize(records.data());
    }
    const double records = static_cast<double>(count);
    state.counters["rss_added_bytes"] = resident;
    state.counters["rss_per_record"] = resident / records;
    state.counters["rss_to_envelope"] = resident / static_cast<double>(text.size());
    state.counters["heap_per_record"] = heap / records;
    state.counters["heap_to_envelope"] = heap / static_cast<double>(text.size());
    state.counters["envelope_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_HeldRecordsMemory)
    ->ArgNames({"nested", "records"})
    ->ArgsProduct({{0, 1}, {100000}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The record step alone, from objects already read, to see its share of the whole.
void BM_ShopRecordsFromObjects(benchmark::State& state)
{
    const std::string& text = envelope(static_cast<int>(state.range(0)), kObjects);
    const kelbrook::JsonObjectList objects = kelbrook::readDataListText(text);
    for (auto _ : state) {
        std::vector<kelbrook::ShopRecord> records = kelbrook::shopRecords(objects);
        benchmark::DoNotOptimize(records.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, text);
}
BENCHMARK(BM_ShopRecordsFromObjects)->ArgName("nested")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Reading the text alone (into the objects' compact text): the reader's share of the whole.
void BM_EnvelopeParseOnly(benchmark::State& state)
{
    const std::string& text = envelope(static_cast<int>(state.range(0)), kObjects);
    for (auto _ : state) {
        kelbrook::JsonObjectList objects = kelbrook::readDataListText(text);
        benchmark::DoNotOptimize(objects);
    }
    setBytes(state, text);
}
BENCHMARK(BM_EnvelopeParseOnly)->ArgName("nested")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The program's own path: the answer's text given up to the reader, which keeps the objects where
// they lie in it, then the records.
void BM_EnvelopeInPlaceToShopRecords(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(1));
    const std::string& text = envelope(static_cast<int>(state.range(0)), count);
    for (auto _ : state) {
        state.PauseTiming();
        std::string answer = text;
        state.ResumeTiming();
        useRecords(state, kelbrook::shopRecords(kelbrook::readDataListTextInPlace(std::move(answer))), count);
    }
    setBytes(state, text);
}
BENCHMARK(BM_EnvelopeInPlaceToShopRecords)
    ->ArgNames({"nested", "records"})
    ->ArgsProduct({{0, 1}, {10000, 100000}})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
