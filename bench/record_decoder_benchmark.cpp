// Records per second decoding a 1,000-record BOD group into rows, beside the time that copying
// the same records takes in the same run (every key and text touched once).

#include <functional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "model/record_decoder.hpp"
#include "model/registry.hpp"

namespace {

using tarnwick::Record;
using tarnwick::RecordValue;

constexpr int kRecords = 1000;

// Every value is text, numbers included, so decoding has to parse them. The cycles of 48 periods,
// 7 units and 11 pair numbers repeat together only after 3,696 records, so no two of the 1,000
// share all three.
std::vector<Record> BodGroup() {
    std::vector<Record> records;
    for (int i = 0; i < kRecords; ++i) {
        int period = i % 48 + 1;
        auto text = [](std::string value) { return RecordValue{std::move(value)}; };
        Record& record = records.emplace_back();
        record["recordType"] = text("BOD");
        record["settlementDate"] = text("2021-03-01");
        record["settlementPeriod"] = text(std::to_string(period));
        record["bmUnitID"] = text(fmt::format("T_DRAXX-{}", i % 7));
        record["bMUnitType"] = text("T");
        record["leadPartyName"] = text("Drax Power Ltd");
        record["ngcBMUnitName"] = text(fmt::format("DRAXX-{}", i % 7));
        // Period 4 gives 3 / 2 = 1 and 3 % 2 * 30 = 30, so it runs from 01:30:00 to 01:59:00.
        record["timeFrom"] =
            text(fmt::format("2021-03-01 {:02}:{:02}:00", (period - 1) / 2, (period - 1) % 2 * 30));
        record["timeTo"] = text(
            fmt::format("2021-03-01 {:02}:{:02}:00", (period - 1) / 2, (period - 1) % 2 * 30 + 29));
        // Runs from -5 to 5, with 0 among them.
        record["bidOfferPairNumber"] = text(std::to_string(i % 11 - 5));
        record["bidOfferLevelFrom"] = text(fmt::format("{}.000", i % 400));
        record["bidOfferLevelTo"] = text(fmt::format("{}.000", i % 400 + 10));
        // The sign is part of the text, so a remainder of 0 still gives a negative price, -0.25.
        record["bidPrice"] = text(fmt::format("-{}.25", i % 90));
        record["offerPrice"] = text(fmt::format("{}.50", i % 120));
        record["activeFlag"] = text("Y");
    }
    return records;
}

// Built on the first call and then shared, so both benchmarks work on the same records.
const std::vector<Record>& Group() {
    static const std::vector<Record> group = BodGroup();
    return group;
}

// Freeing the copy falls inside the timed loop, as freeing the decoded rows does below.
void BM_CopyOnly(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<Record> copy = Group();
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_CopyOnly)->Unit(benchmark::kMicrosecond);

void BM_DecodeBod(benchmark::State& state) {
    const tarnwick::Layout& bod = *tarnwick::FindLayout("BOD");
    // References into the static group, made before the loop so that neither copying records nor
    // building this list is timed.
    const std::vector<std::reference_wrapper<const Record>> group(Group().begin(), Group().end());
    for (auto _ : state) {
        auto rows = tarnwick::DecodeRecords(bod, group);
        // A failed decode ends the benchmark with its error instead of being timed as a result.
        if (!rows.ok()) {
            state.SkipWithError(rows.error().text().c_str());
            break;
        }
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_DecodeBod)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
