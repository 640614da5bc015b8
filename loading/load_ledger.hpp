#pragma once

// The load ledger: the table "tarnwick_loads", one row per record type, settlement date and
// source whose response was stored, with the rows it stored, when, and whether the date was
// complete then: a run that began before the end of the last window it asks for a date may have
// missed what is published later, and enters the date as partial. A run that is told to fetch
// only what is missing reads it (partial dates count as missing); `status` reports it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "loading/session.hpp"
#include "model/response_tag.hpp"
#include "platform/error.hpp"

namespace tarnwick {

inline constexpr std::string_view kLoadLedgerTable = "tarnwick_loads";

// Whether an entry made by an earlier version, which did not say, is complete: only when it was
// loaded after the end of the day after its date, the latest that any request of a date reaches.
inline constexpr std::string_view kEarlierEntryComplete =
    "COALESCE(loaded_at >= ((settlement_date + 2)::timestamp AT TIME ZONE 'Europe/London'), "
    "false)";

// One response of one record type for one settlement date, stored.
struct LoadEntry {
    std::string_view record_type;  // as the service catalogue lists it
    std::chrono::sys_days settlement_date;
    std::string_view source;  // "insights" or "bmrs"
    std::int64_t rows = 0;
    bool complete = true;
};

// The record types and settlement dates the ledger holds as complete for one source.
using LoadedDates = std::set<std::pair<std::string, std::chrono::sys_days>, std::less<>>;

// Creates the ledger table when it is missing and adds the columns an earlier version's table
// lacks (its dates count as complete only when loaded after the end of the day after them), in
// one transaction under an advisory lock of its own, so runs started together take turns. A table
// of that name that is not such a ledger (a column the ledger has not or of another type, another
// primary key, a view) is left unchanged and refused, naming what differs.
Status CreateLoadLedger(DbSession& db);

// Refuses, as CreateLoadLedger does, a table of the ledger's name that is not such a ledger;
// reads only, so that a run can stop before it makes any table.
Status CheckLoadLedger(DbSession& db);

// Writes the entry, or replaces the one of the same record type, date and source: its rows, load
// time and completeness become this load's.
Status RecordLoad(DbSession& db, const LoadEntry& entry);

// Enters the loads of one run: a record type's date goes into the ledger once every response
// asked for it is stored, with the rows of all of them, so that a run ended between two
// responses of one date (the two windows of a 25-hour day) leaves that date to be fetched again.
class LoadLedgerWriter {
  public:
    // `run_began` is when the run began, read from the clock once.
    LoadLedgerWriter(DbSession& db, std::string_view source, std::chrono::sys_seconds run_began)
        : db_(db), source_(source), run_began_(run_began) {}

    // One response is stored with `rows`: its tag names its record type (the dataset), its date
    // and how many responses the date has for that record type, and `asked_until` is the end of
    // the last window they ask for: the date is complete when the run began after it. A response
    // without a dataset or a date is not entered.
    Status Stored(const ResponseTag& tag, std::int64_t rows, std::chrono::sys_seconds asked_until);

  private:
    struct Pending {
        std::size_t responses = 0;
        std::int64_t rows = 0;
    };

    DbSession& db_;
    std::string_view source_;
    std::chrono::sys_seconds run_began_;
    std::map<std::pair<std::string, std::chrono::sys_days>, Pending> pending_;
};

// The complete dates the ledger holds for `source` from `first` to `last` (both included).
Result<LoadedDates> ReadLoadedDates(DbSession& db, std::string_view source,
                                    std::chrono::sys_days first, std::chrono::sys_days last);

// "2024-05-01" read back as a day; nothing for any other text.
std::optional<std::chrono::sys_days> DayOfText(std::string_view text);

}  // namespace tarnwick
