// Rows per second for 100,000 BOD records through the road from records to the table (grouping
// and decoding into rows as the XML reader does, then RecordSaver's insert with update on
// conflict), beside COPY of the same rows into a table of the
// same shape in the same run: the server's own floor for loading them.
//
// Needs a PostgreSQL server named by PGHOST, PGPORT, PGUSER and PGPASSWORD; without one it says
// so and ends.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "loading/column_values.hpp"
#include "loading/record_saving.hpp"
#include "loading/table_creation.hpp"
#include "loading/upsert.hpp"
#include "model/record_decoder.hpp"
#include "model/record_rows.hpp"
#include "model/registry.hpp"
#include "tests/support/test_database.hpp"

namespace tarnwick {
namespace {

constexpr int kRecords = 100'000;
constexpr int kUnits = 2'000;  // per settlement period, so the 100,000 keys are all distinct

struct Fixture {
    std::optional<tarnwick::testing::TestDatabase> database;
    std::unique_ptr<DbSession> db;
    std::vector<Record> records;  // as a BMRS response's items are read
    PackedRows rows;              // the records decoded
    std::string copy_data;        // the same rows in COPY's text format
};
Fixture* fixture = nullptr;

Record BodRecord(int i) {
    int period = i / kUnits + 1;
    int unit = i % kUnits;
    int half_hour = (period - 1) % 48;  // the keys differ by period, whatever the times
    auto text = [](std::string value) { return RecordValue{std::move(value)}; };
    Record record;
    record["recordType"] = text("BOD");
    record["settlementDate"] = text("2021-03-01");
    record["settlementPeriod"] = text(std::to_string(period));
    record["bmUnitID"] = text(fmt::format("T_UNIT-{}", unit));
    record["bMUnitType"] = text("T");
    record["leadPartyName"] = text("Lead Party Ltd");
    record["ngcBMUnitName"] = text(fmt::format("UNIT-{}", unit));
    record["activeFlag"] = text("Y");
    record["timeFrom"] =
        text(fmt::format("2021-03-01 {:02}:{:02}:00", half_hour / 2, half_hour % 2 * 30));
    record["timeTo"] =
        text(fmt::format("2021-03-01 {:02}:{:02}:00", half_hour / 2, half_hour % 2 * 30 + 29));
    record["bidOfferPairNumber"] = text(std::to_string(i % 11 - 5));
    record["bidOfferLevelFrom"] = text(fmt::format("{}.000", unit % 400));
    record["bidOfferLevelTo"] = text(fmt::format("{}.000", unit % 400 + 10));
    record["bidPrice"] = text(fmt::format("-{}.25", i % 90));
    record["offerPrice"] = text(fmt::format("{}.50", i % 120));
    return record;
}

PackedRows DecodedRows(const Layout& layout, const std::vector<Record>& records) {
    const std::vector<std::reference_wrapper<const Record>> group(records.begin(), records.end());
    auto rows = DecodeRecords(layout, group);
    if (!rows) {
        std::printf("saving_benchmark: %s\n", rows.error().text().c_str());
        std::exit(1);
    }
    return std::move(*rows);
}

// A value as COPY's text format writes it: floats as the shortest text that reads back the same.
std::string CopyText(const FieldValue& value) {
    return std::visit(
        [](const auto& held) -> std::string {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, std::string>) {
                return held;
            } else if constexpr (std::is_same_v<T, Stamp>) {
                return "2021-03-01 12:00:00+00";
            } else if constexpr (std::is_same_v<T, float>) {
                return fmt::format("{}", static_cast<double>(held));
            } else if constexpr (std::is_arithmetic_v<T>) {
                return fmt::format("{}", held);
            } else if constexpr (std::is_same_v<T, std::monostate>) {
                return "\\N";
            } else {
                return held.Value();
            }
        },
        value);
}

// The decoded rows as COPY text: one line per row, every column but "id", tab-separated.
std::string CopyData(const Layout& layout, const PackedRows& rows) {
    std::string data;
    Row row;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        rows.Get(r, row);
        bool first = true;
        for (std::size_t i = 0; i < layout.members.size(); ++i) {
            if (!IsWritten(layout.members[i])) {
                continue;
            }
            data += first ? "" : "\t";
            if (layout.members[i].kind == ValueKind::instant) {
                data += "2021-03-01 12:00:00+00";  // the row stamps
            } else {
                data += CopyText(row.values[i]);  // no tab, line end or backslash
            }
            first = false;
        }
        data += '\n';
    }
    return data;
}

void Truncate(const char* table) {
    fixture->database->Query(fmt::format("TRUNCATE \"{}\"", table));
}

void BM_RecordSaver(benchmark::State& state) {
    RecordSaver saver(*fixture->db);
    for (auto _ : state) {
        state.PauseTiming();
        Truncate("BOD");
        state.ResumeTiming();
        ParsedResponse parsed = RowsOfRecords("BOD", fixture->records);
        if (Status saved = saver.Save(parsed); !saved) {
            state.SkipWithError(saved.error().text().c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// The insert alone, from rows already decoded.
void BM_InsertDecodedRows(benchmark::State& state) {
    const Layout& layout = *FindLayout("BOD");
    for (auto _ : state) {
        state.PauseTiming();
        Truncate("BOD");
        PackedRows rows = fixture->rows;
        state.ResumeTiming();
        if (Status saved = InsertWithUpdateOnConflict(*fixture->db, layout, std::move(rows));
            !saved) {
            state.SkipWithError(saved.error().text().c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_RecordSaverOverExistingRows(benchmark::State& state) {
    RecordSaver saver(*fixture->db);
    for (auto _ : state) {
        ParsedResponse parsed = RowsOfRecords("BOD", fixture->records);
        if (Status saved = saver.Save(parsed); !saved) {
            state.SkipWithError(saved.error().text().c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_CopyBaseline(benchmark::State& state) {
    const Layout& layout = *FindLayout("BOD");
    std::vector<std::string> columns;
    for (const Member& member : layout.members) {
        if (IsWritten(member)) {
            columns.push_back(fmt::format("\"{}\"", member.column));
        }
    }
    std::string copy = fmt::format("COPY \"BOD_COPY\" ({}) FROM STDIN", fmt::join(columns, ","));
    PgConnPtr conn(PQconnectdb(fixture->database->LibpqConnString().c_str()));
    for (auto _ : state) {
        state.PauseTiming();
        Truncate("BOD_COPY");
        state.ResumeTiming();
        PgResultPtr started(PQexec(conn.get(), copy.c_str()));
        const std::string& data = fixture->copy_data;
        bool sent = PQresultStatus(started.get()) == PGRES_COPY_IN &&
                    PQputCopyData(conn.get(), data.data(), static_cast<int>(data.size())) == 1 &&
                    PQputCopyEnd(conn.get(), nullptr) == 1;
        PgResultPtr ended(PQgetResult(conn.get()));
        if (!sent || PQresultStatus(ended.get()) != PGRES_COMMAND_OK) {
            state.SkipWithError(PQerrorMessage(conn.get()));
            break;
        }
        while (PgResultPtr(PQgetResult(conn.get()))) {
        }
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// Google Benchmark's table, and each benchmark's rows per second for the closing ratio line.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (auto rate = run.counters.find("items_per_second"); rate != run.counters.end()) {
                rates[run.run_name.function_name] = rate->second.value;
            }
        }
    }
    std::map<std::string, double> rates;
};

BENCHMARK(BM_CopyBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RecordSaver)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_InsertDecodedRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RecordSaverOverExistingRows)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
}  // namespace tarnwick

int main(int argc, char** argv) {
    using namespace tarnwick;
    auto server = tarnwick::testing::PgServerFromEnvironment();
    if (!server) {
        std::puts("saving_benchmark skipped: PGHOST, PGPORT, PGUSER and PGPASSWORD name no server");
        return 0;
    }
    Fixture setup;
    fixture = &setup;
    setup.database.emplace(*server);
    SessionOptions quiet;  // the statement log would report every 1000-row statement as slow
    quiet.log_sink = [](std::string_view) {};
    auto session = DbSession::Open(setup.database->Options(), quiet);
    if (!session || !CreateAllRawTables(**session)) {
        std::puts("saving_benchmark: could not prepare the database");
        return 1;
    }
    setup.db = std::move(*session);
    setup.database->Query("CREATE TABLE \"BOD_COPY\" (LIKE \"BOD\" INCLUDING ALL)");
    for (int i = 0; i < kRecords; ++i) {
        setup.records.push_back(BodRecord(i));
    }
    setup.rows = DecodedRows(*FindLayout("BOD"), setup.records);
    setup.copy_data = CopyData(*FindLayout("BOD"), setup.rows);

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    double copied = reporter.rates["BM_CopyBaseline"];
    double saved = reporter.rates["BM_RecordSaver"];
    if (copied > 0 && saved > 0) {
        std::printf("saving/COPY ratio: %.2f (%.0f rows/s saved, %.0f rows/s copied)\n",
                    saved / copied, saved, copied);
    }
    fixture = nullptr;
    return 0;
}
