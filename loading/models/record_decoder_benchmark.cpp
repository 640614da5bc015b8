// Records per second decoding a 1,000-record BOD group, beside the time that parsing the same
// JSON text into a document alone takes in the same run.

#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "loading/models/record_decoder.hpp"
#include "loading/models/registry.hpp"

namespace {

// Each timed pass handles this many records, so multiplying it by the iteration count gives the
// items reported below.
constexpr int kRecords = 1000;

// Numeric fields cycle with the record index at different lengths (7, 11, 48, 90, 120, 400), so
// neighbouring records differ while every run gets the same text.
std::string BodGroup() {
    std::string json = "[";
    for (int i = 0; i < kRecords; ++i) {
        int period = i % 48 + 1;
        if (i > 0) {
            json += ',';
        }
        // The doubled braces are fmt's escape for one literal brace. Period 4 gives 3 / 2 = 1 and
        // 3 % 2 * 30 = 30, so its times run from 01:30:00 to 01:59:00; the pair number runs from
        // -5 to 5.
        json += fmt::format(
            R"({{"recordType":"BOD","settlementDate":"2021-03-01","settlementPeriod":"{}",)"
            R"("bmUnitID":"T_DRAXX-{}","bMUnitType":"T","leadPartyName":"Drax Power Ltd",)"
            R"("ngcBMUnitName":"DRAXX-{}","timeFrom":"2021-03-01 {:02}:{:02}:00",)"
            R"("timeTo":"2021-03-01 {:02}:{:02}:00","bidOfferPairNumber":"{}",)"
            R"("bidOfferLevelFrom":"{}.000","bidOfferLevelTo":"{}.000","bidPrice":"-{}.25",)"
            R"("offerPrice":"{}.50","activeFlag":"Y"}})",
            period, i % 7, i % 7, (period - 1) / 2, (period - 1) % 2 * 30, (period - 1) / 2,
            (period - 1) % 2 * 30 + 29, i % 11 - 5, i % 400, i % 400 + 10, i % 90, i % 120);
    }
    json += ']';
    return json;
}

// The text is built on the first call and then shared, so both benchmarks read the same bytes.
const std::string& Group() {
    static const std::string group = BodGroup();
    return group;
}

void BM_ParseOnly(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(nlohmann::json::parse(Group()));
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(Group().size()));
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMicrosecond);

void BM_DecodeBod(benchmark::State& state) {
    const tarnwick::Layout& bod = *tarnwick::FindLayout("BOD");
    for (auto _ : state) {
        auto rows = tarnwick::DecodeRecords(bod, Group());
        // A failed decode must not count as a rate. SkipWithError does not leave the loop by
        // itself, hence the break.
        if (!rows.ok()) {
            state.SkipWithError(rows.error().text().c_str());
            break;
        }
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(Group().size()));
}
BENCHMARK(BM_DecodeBod)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
