// Decoding a list envelope as the shop client does: the response text parsed into Json, then the
// objects of its "data" array taken out with readDataList. 10,000 rental objects, about 3 MB.
//
// Run: build/<dir>/bench/foundation_envelope_bench   (a Release build for meaningful figures)

#include "core/api/json_codec.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using kelbrook::Json;

// A list envelope of `count` rental objects shaped like the service's.
std::string rentalEnvelope(int count)
{
    static const char* const statuses[] = {"RESERVED", "READY_FOR_HANDOVER", "ACTIVE", "OVERDUE", "RETURNED", "CLOSED"};
    static const char* const machines[] = {"JCB 3DX Backhoe Loader", "Tata Hitachi EX 200 Excavator",
                                           "Ajax Fiori ARGO 4000 Mixer", "Kirloskar 62.5 kVA Generator",
                                           "Escorts Hydra 14 Crane"};
    static const char* const customers[] = {"Ravi Kumar Patil", "Asha Deshmukh", "Mohammed Irfan Shaikh",
                                            "\xE0\xA4\xB8\xE0\xA5\x81\xE0\xA4\xA8\xE0\xA5\x80\xE0\xA4\xB2 \xE0\xA4\x9C\xE0\xA4\xBE\xE0\xA4\xA7\xE0\xA4\xB5",
                                            "Priya Nair"};
    Json data = Json::array();
    for (int i = 0; i < count; ++i) {
        Json rental = Json::object();
        rental["id"] = "rnt_01JF" + std::to_string(1000000 + i);
        rental["code"] = "RN-2026-" + std::to_string(100000 + i);
        rental["status"] = statuses[i % 6];
        rental["customer_name"] = customers[i % 5];
        rental["customer_mobile"] = "+9198" + std::to_string(20000000 + i);
        rental["equipment_name"] = machines[i % 5];
        rental["branch_name"] = "Pune Hadapsar";
        rental["start_date"] = "2026-12-01";
        rental["end_date"] = "2026-12-15";
        rental["daily_rate_paise"] = 450000 + (i % 7) * 25000;
        rental["deposit_paise"] = 2000000;
        rental["balance_paise"] = (i % 3) * 125050;
        rental["agreement_accepted"] = i % 2 == 0;
        data.push_back(std::move(rental));
    }
    Json envelope = Json::object();
    envelope["data"] = std::move(data);
    envelope["meta"] = Json{{"total", count}, {"page", 1}};
    return envelope.dump();
}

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
