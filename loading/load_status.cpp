/*
 * Turns the load ledger into the text of one report. LoadStatusReport checks that the ledger table
 * exists, groups its entries by record type and date, and sorts each date into complete or
 * partial. MissingDays finds the gaps and DayRangesText writes the lists; both depend on the date
 * order the query sets. RowsText then queries the database again for each record type: its
 * failures become part of that type's line, while a failed ledger query ends the whole report with
 * an error.
 */
#include "loading/load_status.hpp"

#include <fmt/format.h>

#include <map>

#include "loading/load_ledger.hpp"
#include "model/insights_dataset.hpp"
#include "model/native_layouts.hpp"
#include "model/registry.hpp"
#include "model/table_definition.hpp"
#include "model/time/date_text.hpp"
#include "platform/console_text.hpp"

namespace tarnwick {
namespace {

// The table the records of a catalogue record type are stored in; null when none is.
const Layout* LayoutOfRecordType(std::string_view record_type) {
    // The order matters for a name that several lookups know: a native layout wins. A dataset is
    // stored under the record type its mapping names, which may differ from the catalogue's, so
    // its result is final even when null.
    if (const Layout* native = FindNativeLayout(record_type)) {
        return native;
    }
    if (const InsightsDataset* dataset = FindInsightsDataset(record_type)) {
        return FindLayout(dataset->mapping.record_type);
    }
    return FindLayout(record_type);
}

// The query yields each date once per record type, so a date stands in `days` and in exactly one
// of `complete` and `partial`, in ascending order in each.
struct RecordTypeLoads {
    std::vector<std::chrono::sys_days> days;  // every date entered
    std::vector<std::chrono::sys_days> complete;
    std::vector<std::chrono::sys_days> partial;
    std::string last_load;
};

constexpr std::size_t kErrorCharacters = 200;

// Record types are shown escaped and cut, as names sent by a server are: the ledger is text
// that anyone with the database may have written.
constexpr std::size_t kRecordTypeCharacters = 64;

// "96 rows in FREQ", or what keeps the rows of a record type from being counted: "no table" when
// it has none or its table is missing.
std::string RowsText(DbSession& db, std::string_view record_type) {
    const Layout* layout = LayoutOfRecordType(record_type);
    if (layout == nullptr) {
        return "no table";
    }
    SqlParams name;
    // to_regclass gives NULL for a missing table where a plain SELECT would fail, so "no table"
    // can be told from a real query error.
    name.Text(QualifiedTable(*layout));
    Result<PgResult> found = db.Exec("SELECT to_regclass($1) IS NOT NULL", name);
    if (found && found->get(0, 0) != "t") {
        return "no table";
    }
    // A failed lookup passes its error on as the count's, so both failures are reported by the one
    // branch below.
    Result<PgResult> count =
        found ? db.Exec(fmt::format("SELECT count(*) FROM {}", QualifiedTable(*layout)))
              : Result<PgResult>(found.error());
    if (!count) {
        return fmt::format("rows not counted: {}",
                           ShortenedForConsole(count.error().text(), kErrorCharacters));
    }
    return fmt::format("{} rows in {}", count->get(0, 0), TableLabel(*layout));
}

}  // namespace

std::string DayRangesText(const std::vector<std::chrono::sys_days>& days) {
    std::string text;
    // The body moves `first` past the range it wrote. For May 1, 2 and 4, `last` stops at index 1
    // and gives "2024-05-01..2024-05-02"; then `first` is 2 and adds ", 2024-05-04".
    for (std::size_t first = 0; first < days.size();) {
        std::size_t last = first;
        while (last + 1 < days.size() && days[last + 1] == days[last] + std::chrono::days{1}) {
            ++last;
        }
        text += text.empty() ? "" : ", ";
        text += DateText(days[first]);
        if (last != first) {
            text += ".." + DateText(days[last]);
        }
        first = last + 1;
    }
    return text;
}

std::vector<std::chrono::sys_days> MissingDays(const std::vector<std::chrono::sys_days>& days) {
    std::vector<std::chrono::sys_days> missing;
    // Compares neighbours, so an empty list or a single day has no gaps. May 1 followed by May 4
    // adds May 2 and 3; consecutive days add nothing.
    for (std::size_t i = 1; i < days.size(); ++i) {
        for (auto day = days[i - 1] + std::chrono::days{1}; day < days[i];
             day += std::chrono::days{1}) {
            missing.push_back(day);
        }
    }
    return missing;
}

Result<std::string> LoadStatusReport(DbSession& db) {
    Result<PgResult> exists = db.Exec(
        "SELECT to_regclass('tarnwick_loads') IS NOT NULL, EXISTS (SELECT FROM "
        "information_schema.columns WHERE table_schema = CURRENT_SCHEMA() AND table_name = "
        "'tarnwick_loads' AND column_name = 'complete')");
    if (!exists) {
        return exists.error();
    }
    if (exists->get(0, 0) != "t") {
        return std::string("no loads recorded: the database has no table tarnwick_loads\n");
    }
    // A ledger that no run of this version has completed yet is read as the run would complete it.
    const std::string complete =
        exists->get(0, 1) == "t" ? std::string("complete") : std::string(kEarlierEntryComplete);
    // Entries of one date from different sources merge here: the date is complete when at least
    // one of them is, and its load time is the latest.
    Result<PgResult> rows = db.Exec(fmt::format(
        "SELECT record_type, to_char(settlement_date, 'YYYY-MM-DD'), to_char(max(loaded_at), "
        "'YYYY-MM-DD HH24:MI:SS'), bool_or({}) FROM tarnwick_loads GROUP BY record_type, "
        "settlement_date ORDER BY record_type, settlement_date",
        complete));
    if (!rows) {
        return rows.error();
    }
    // The report's lines follow this map's byte order of names, whatever collation the database
    // sorts by.
    std::map<std::string, RecordTypeLoads, std::less<>> loads;
    for (int row = 0; row < rows->num_tuples(); ++row) {
        RecordTypeLoads& record_type = loads[std::string(rows->get(row, 0))];
        // A date that cannot be read back is left out of the lists, yet its load time still counts
        // below.
        if (std::optional<std::chrono::sys_days> day = DayOfText(rows->get(row, 1))) {
            record_type.days.push_back(*day);
            (rows->get(row, 3) == "t" ? record_type.complete : record_type.partial).push_back(*day);
        }
        // Year-first, zero-padded text compares in time order, so the greater string is the later
        // load.
        record_type.last_load = std::max(record_type.last_load, std::string(rows->get(row, 2)));
    }
    if (loads.empty()) {
        return std::string("no loads recorded\n");
    }

    std::string report;
    for (const auto& [record_type, loaded] : loads) {
        // Gaps are taken from all entered dates, so a partial date is not a gap.
        const std::vector<std::chrono::sys_days> gaps = MissingDays(loaded.days);
        report += fmt::format(
            "{}: {}; loaded {}{}; gaps {}; last load {}\n",
            ShortenedForConsole(record_type, kRecordTypeCharacters), RowsText(db, record_type),
            loaded.complete.empty() ? "none" : DayRangesText(loaded.complete),
            loaded.partial.empty() ? "" : "; partial " + DayRangesText(loaded.partial),
            gaps.empty() ? "none" : DayRangesText(gaps), loaded.last_load);
    }
    return report;
}

}  // namespace tarnwick
