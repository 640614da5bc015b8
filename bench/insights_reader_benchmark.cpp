// Reading speed of an Insights response: JSON bytes to legacy records, next to a bare validating
// pass of the same JSON text (no values built) and a parse into a JSON document, both measured in
// the same run as baselines.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <string>

#include "transformation/insights_reader.hpp"

namespace tarnwick {
namespace {

constexpr int kItems = 10'000;

// A /datasets/BOD answer: 10,000 items of 12 fields, as the API sends them.
std::string GeneratedResponse() {
    std::string json = "{\"data\":[";
    for (int i = 0; i < kItems; ++i) {
        const int period = i % 48 + 1;
        const int minutes = (period - 1) * 30;
        json += fmt::format(
            "{}{{\"dataset\":\"BOD\",\"settlementDate\":\"2024-01-15\",\"settlementPeriod\":{},"
            "\"timeFrom\":\"2024-01-15T{:02}:{:02}:00Z\",\"levelFrom\":{},"
            "\"timeTo\":\"2024-01-15T{:02}:{:02}:00Z\",\"levelTo\":{},\"pairId\":{},"
            "\"offer\":{}.25,\"bid\":-{}.5,\"nationalGridBmUnit\":\"UNIT-{}\","
            "\"bmUnit\":\"T_UNIT-{}\"}}",
            i == 0 ? "" : ",", period, minutes / 60, minutes % 60, i % 500, minutes / 60,
            minutes % 60 + 29, i % 500 + 10, i % 10 - 5, 100 + i % 300, i % 90, i / 48, i / 48);
    }
    json += "]}";
    return json;
}

const std::string& Response() {
    static const std::string response = GeneratedResponse();
    return response;
}

void JsonToRows(benchmark::State& state) {
    const RawResponse data{"BOD", Response(), {"BOD"}};
    InsightsReader reader;
    for (auto _ : state) {
        state.PauseTiming();
        RawResponse response = data;  // reading takes the body
        state.ResumeTiming();
        Result<ParsedResponse> parsed = reader.Read(std::move(response));
        if (!parsed || parsed->item_count != kItems) {
            state.SkipWithError("the response did not read into 10,000 rows");
            break;
        }
        benchmark::DoNotOptimize(parsed->item_count);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.body.size()));
}

void BareJsonPass(benchmark::State& state) {
    const std::string& json = Response();
    for (auto _ : state) {
        if (!nlohmann::json::accept(json)) {
            state.SkipWithError("the JSON text was refused");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kItems);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
}

void JsonDocument(benchmark::State& state) {
    const std::string& json = Response();
    for (auto _ : state) {
        nlohmann::json document = nlohmann::json::parse(json);
        benchmark::DoNotOptimize(document.size());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
}

BENCHMARK(BareJsonPass)->Unit(benchmark::kMillisecond);
BENCHMARK(JsonDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(JsonToRows)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarnwick

BENCHMARK_MAIN();
