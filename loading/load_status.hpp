#pragma once

// The report of `status`: what the database holds, per record type of the load ledger.

#include <chrono>
#include <string>
#include <vector>

#include "loading/session.hpp"
#include "platform/error.hpp"

namespace tarnwick {

// Days written as ranges of consecutive days, in order: "2024-01-01..2024-03-31, 2024-04-02"
// (a range of one day is the day alone). `days` is sorted and without repeats.
std::string DayRangesText(const std::vector<std::chrono::sys_days>& days);

// The days between the first and the last of `days` that are not among them.
std::vector<std::chrono::sys_days> MissingDays(const std::vector<std::chrono::sys_days>& days);

// One line per record type that the ledger holds, by name (escaped and cut), from any source:
// "FREQ: 96 rows in FREQ; loaded 2024-05-01..2024-05-02, 2024-05-04; partial 2026-12-17;
// gaps 2024-05-03; last load 2026-12-16 14:30:02" (Great Britain time); "loaded none" when no
// date is complete, no "partial" part when none is partial, "gaps none" when the dates run
// unbroken, and "no table" for the rows of a record type whose table is missing. A database
// without a ledger says so in one line. Reads only; creates nothing.
Result<std::string> LoadStatusReport(DbSession& db);

}  // namespace tarnwick
