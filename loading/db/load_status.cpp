/*
 * Builds the text of the status report from the ledger and the data tables, using queries that
 * only read. LoadStatusReport first checks that the ledger exists, then gathers the days and
 * latest load time of each record type, and finally counts the rows of each type's table.
 * MissingDays and DayRangesText turn the days into gaps and ranges; both need them in ascending
 * order without repeats, which the ledger query provides.
 */
#include "loading/db/load_status.hpp"

#include <fmt/format.h>

#include <map>

#include "loading/db/load_ledger.hpp"
#include "model/insights_dataset.hpp"
#include "model/native_layouts.hpp"
#include "model/registry.hpp"
#include "model/table_definition.hpp"
#include "utils/time/date_text.hpp"

namespace tarnwick {
namespace {

std::string DayText(std::chrono::sys_days day) {
    return DateText(std::chrono::year_month_day{day});
}

// The table the records of a catalogue record type are stored in; null when none is.
const Layout* LayoutOfRecordType(std::string_view recordType) {
    if (const Layout* native = FindNativeLayout(recordType)) {
        return native;
    }
    // A dataset found here decides the answer: if its mapped type has no layout, the result is
    // null and the lookup below is not tried.
    if (const InsightsDataset* dataset = FindInsightsDataset(recordType)) {
        return FindLayout(dataset->mapping.record_type);
    }
    return FindLayout(recordType);
}

struct RecordTypeLoads {
    std::vector<std::chrono::sys_days> days;
    std::string lastLoad;
};

}  // namespace

std::string DayRangesText(const std::vector<std::chrono::sys_days>& days) {
    std::string text;
    // Each pass writes one run of consecutive days and continues after it. For 1, 2 and 5 May, the
    // first pass stops at 2 May and writes "2024-05-01..2024-05-02"; the next writes 5 May alone.
    for (std::size_t first = 0; first < days.size();) {
        std::size_t last = first;
        while (last + 1 < days.size() && days[last + 1] == days[last] + std::chrono::days{1}) {
            ++last;
        }
        text += text.empty() ? "" : ", ";
        text += DayText(days[first]);
        if (last != first) {
            text += ".." + DayText(days[last]);
        }
        first = last + 1;
    }
    return text;
}

std::vector<std::chrono::sys_days> MissingDays(const std::vector<std::chrono::sys_days>& days) {
    std::vector<std::chrono::sys_days> missing;
    // Starting at 1 gives each day a predecessor, so lists of no days or one day have no gaps.
    // Between 1 and 4 May the inner loop adds 2 and 3 May.
    for (std::size_t i = 1; i < days.size(); ++i) {
        for (auto day = days[i - 1] + std::chrono::days{1}; day < days[i];
             day += std::chrono::days{1}) {
            missing.push_back(day);
        }
    }
    return missing;
}

Result<std::string> LoadStatusReport(DbSession& db) {
    // to_regclass gives null for an unknown table instead of an error, so a missing ledger is an
    // ordinary answer.
    Result<PgResult> exists = db.Exec("SELECT to_regclass('tarnwick_loads') IS NOT NULL");
    if (!exists) {
        return exists.error();
    }
    if (exists->get(0, 0) != "t") {
        return std::string("no loads recorded: the database has no table tarnwick_loads\n");
    }
    // Grouping without the source merges a date loaded from both into one row, with the later load
    // time.
    Result<PgResult> rows = db.Exec(
        "SELECT record_type, to_char(settlement_date, 'YYYY-MM-DD'), to_char(max(loaded_at), "
        "'YYYY-MM-DD HH24:MI:SS') FROM tarnwick_loads GROUP BY record_type, settlement_date "
        "ORDER BY record_type, settlement_date");
    if (!rows) {
        return rows.error();
    }
    std::map<std::string, RecordTypeLoads, std::less<>> loads;
    for (int row = 0; row < rows->num_tuples(); ++row) {
        RecordTypeLoads& recordType = loads[std::string(rows->get(row, 0))];
        if (std::optional<std::chrono::sys_days> day = DayOfText(rows->get(row, 1))) {
            recordType.days.push_back(*day);
        }
        // The texts have the year first and a fixed width, so the greater text is the later time.
        recordType.lastLoad = std::max(recordType.lastLoad, std::string(rows->get(row, 2)));
    }
    if (loads.empty()) {
        return std::string("no loads recorded\n");
    }

    std::string report;
    for (const auto& [recordType, loaded] : loads) {
        std::string rowsText = "no table";
        // A record type in the ledger may have no layout; it is still reported, with "no table" in
        // place of a count.
        if (const Layout* layout = LayoutOfRecordType(recordType)) {
            // A table name cannot be a query parameter, so it is written into the statement, taken
            // from the layout and not from the ledger's text. One failed count gives up the whole
            // report.
            Result<PgResult> count =
                db.Exec(fmt::format("SELECT count(*) FROM {}", QualifiedTable(*layout)));
            if (!count) {
                return count.error();
            }
            rowsText = fmt::format("{} rows in {}", count->get(0, 0), TableLabel(*layout));
        }
        const std::vector<std::chrono::sys_days> gaps = MissingDays(loaded.days);
        report += fmt::format("{}: {}; loaded {}; gaps {}; last load {}\n", recordType, rowsText,
                              DayRangesText(loaded.days),
                              gaps.empty() ? "none" : DayRangesText(gaps), loaded.lastLoad);
    }
    return report;
}

}  // namespace tarnwick
