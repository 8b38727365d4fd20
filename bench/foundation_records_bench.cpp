// Decoding a service list all the way into list records: the text of a {"data": [...]} envelope
// with 10,000 rental-like objects (about 3 MB) read, unwrapped and turned into ShopRecords.
#include "core/api/json_codec.h"
#include "features/records/shop_record.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using kelbrook::Json;

constexpr int kObjects = 10000;

// One rental as the service sends it: name-like keys, short facts, money, a nested customer and a
// list of items, some non-ASCII text.
std::string rentalText(int i) {
  const std::string n = std::to_string(i);
  std::string s;
  s += R"({"id":)" + n;
  s += R"(,"number":"RN-)" + n + R"(","status":")" + (i % 3 == 0 ? "ACTIVE" : "OVERDUE") + '"';
  s += R"(,"customer":{"id":)" + std::to_string(i % 977) + R"(,"full_name":"Veve Vuz )" + n +
       R"(","mobile":"+9198765)" + std::to_string(10000 + i % 90000) + R"(","city":"पुणे"})";
  s += R"(,"items":[{"id":1,"name":"Hammer drill","code":"EQ-)" + n + R"("},{"id":2,"name":"Mixer"}])";
  s += R"(,"deposit_paise":)" + std::to_string(250000 + i) + R"(,"rent_paise":)" + std::to_string(45050 + i) +
       R"(,"late_fee_paise":)" + std::to_string(i % 5 == 0 ? 15000 : 0);
  s += R"(,"notes":null,"rate":12.5})";
  return s;
}

std::string envelopeText() {
  std::string text = R"({"data":[)";
  for (int i = 0; i < kObjects; ++i) {
    if (i > 0) text += ',';
    text += rentalText(i);
  }
  text += "]}";
  return text;
}

const std::string& envelope() {
  static const std::string text = envelopeText();
  return text;
}

// Text to records: parse, unwrap the "data" list, build one ShopRecord per object.
void BM_EnvelopeToShopRecords(benchmark::State& state) {
  const std::string& text = envelope();
  for (auto _ : state) {
    const std::vector<Json> objects = kelbrook::readDataList(Json::parse(text));
    std::vector<kelbrook::ShopRecord> records;
    records.reserve(objects.size());
    for (const Json& object : objects) records.push_back(kelbrook::ShopRecord::fromJson(object));
    if (records.size() != kObjects) state.SkipWithError("wrong record count");
    benchmark::DoNotOptimize(records.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["envelope_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_EnvelopeToShopRecords)->Unit(benchmark::kMillisecond);

// The record step alone, from objects already read, to see its share of the whole.
void BM_ShopRecordsFromObjects(benchmark::State& state) {
  const std::string& text = envelope();
  const std::vector<Json> objects = kelbrook::readDataList(Json::parse(text));
  for (auto _ : state) {
    std::vector<kelbrook::ShopRecord> records;
    records.reserve(objects.size());
    for (const Json& object : objects) records.push_back(kelbrook::ShopRecord::fromJson(object));
    benchmark::DoNotOptimize(records.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ShopRecordsFromObjects)->Unit(benchmark::kMillisecond);

// Reading the text alone, the share of the whole that the JSON reader takes.
void BM_EnvelopeParseOnly(benchmark::State& state) {
  const std::string& text = envelope();
  for (auto _ : state) {
    Json value = Json::parse(text);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_EnvelopeParseOnly)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
