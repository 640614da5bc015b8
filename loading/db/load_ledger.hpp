#pragma once

// The load ledger: the table "tarnwick_loads", one row per record type, settlement date and
// source whose response was stored, with the rows it stored and when. A run that is told to
// fetch only what is missing reads it; `status` reports it.

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "loading/db/session.hpp"
#include "platform/error.hpp"

namespace tarnwick {

inline constexpr std::string_view kLoadLedgerTable = "tarnwick_loads";

// One response of one record type for one settlement date, stored.
struct LoadEntry {
    std::string_view recordType;  // as the service catalogue lists it
    std::chrono::sys_days settlementDate;
    std::string_view source;  // "insights" or "bmrs"
    std::int64_t rows = 0;
};

// The record types and settlement dates the ledger holds for one source.
using LoadedDates = std::set<std::pair<std::string, std::chrono::sys_days>, std::less<>>;

// Creates the ledger table when it is missing and adds the columns an earlier version's table
// lacks, in one transaction under an advisory lock of its own, so runs started together take
// turns.
Status CreateLoadLedger(DbSession& db);

// Writes the entry, or replaces the one of the same record type, date and source: its rows and
// load time become this load's.
Status RecordLoad(DbSession& db, const LoadEntry& entry);

// What the ledger holds for `source` from `first` to `last` (both included).
Result<LoadedDates> ReadLoadedDates(DbSession& db, std::string_view source,
                                    std::chrono::sys_days first, std::chrono::sys_days last);

// "2024-05-01" read back as a day; nothing for any other text.
std::optional<std::chrono::sys_days> DayOfText(std::string_view text);

}  // namespace tarnwick
