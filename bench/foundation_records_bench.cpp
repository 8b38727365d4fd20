// Decoding a service list all the way into list records: the text of a {"data": [...]} envelope of
// 10,000 rentals (about 3 MB) parsed, unwrapped with readDataList and turned into ShopRecords.
// Two envelopes: flat rentals shaped like those of foundation_envelope_bench (so the two compare
// directly), and rentals with a nested customer and a list of items.
//
// Run: build/<dir>/bench/foundation_records_bench   (a Release build for meaningful figures)
#include "core/api/json_codec.h"
#include "core/records/shop_record.h"

#include "rental_envelope.h"

#include <benchmark/benchmark.h>

#include <string>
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

const std::string& envelope(int shape)
{
    static const std::string flat = flatEnvelope(kObjects);
    static const std::string nested = nestedEnvelope(kObjects);
    return shape == 0 ? flat : nested;
}

void setBytes(benchmark::State& state, const std::string& text)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["envelope_bytes"] = static_cast<double>(text.size());
}

// Text to records: parse, move the "data" objects out, build one ShopRecord per object.
void BM_EnvelopeToShopRecords(benchmark::State& state)
{
    const std::string& text = envelope(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const std::vector<Json> objects = kelbrook::readDataList(Json::parse(text));
        std::vector<kelbrook::ShopRecord> records;
        records.reserve(objects.size());
        for (const Json& object : objects)
            records.push_back(kelbrook::ShopRecord::fromJson(object));
        if (records.size() != kObjects)
            state.SkipWithError("wrong record count");
        benchmark::DoNotOptimize(records.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, text);
}
BENCHMARK(BM_EnvelopeToShopRecords)->ArgName("nested")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The record step alone, from objects already read, to see its share of the whole.
void BM_ShopRecordsFromObjects(benchmark::State& state)
{
    const std::string& text = envelope(static_cast<int>(state.range(0)));
    const std::vector<Json> objects = kelbrook::readDataList(Json::parse(text));
    for (auto _ : state) {
        std::vector<kelbrook::ShopRecord> records;
        records.reserve(objects.size());
        for (const Json& object : objects)
            records.push_back(kelbrook::ShopRecord::fromJson(object));
        benchmark::DoNotOptimize(records.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, text);
}
BENCHMARK(BM_ShopRecordsFromObjects)->ArgName("nested")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Reading the text alone: the JSON reader's share of the whole.
void BM_EnvelopeParseOnly(benchmark::State& state)
{
    const std::string& text = envelope(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Json value = Json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    setBytes(state, text);
}
BENCHMARK(BM_EnvelopeParseOnly)->ArgName("nested")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
