#pragma once

// A day of bid-offer data as the Insights API's /datasets/BOD answers it, for the benchmarks of
// the Insights road: the item shape, field order and value forms of the real BOD items, every
// item on a row of its own.

#include <chrono>
#include <string>

namespace tarnwick::bench {

struct BodDayShape {
    int units = 400;  // BM units with bids and offers in every period
    int pairs = 5;    // bid-offer pairs per unit and period: -1, 1, -2, 2, -3
};

// The settlement periods of a date: 48, or 46 and 50 on the days the clocks change.
int SettlementPeriods(std::chrono::sys_days date);

// How many items BodDayBody writes for the periods `first` to `last` of `date`.
int BodDayItems(std::chrono::sys_days date, int first, int last, BodDayShape shape = {});

// {"data":[...]} with one item per unit, pair and period `first` to `last` of `date` (periods
// past the date's last are left out).
std::string BodDayBody(std::chrono::sys_days date, int first, int last, BodDayShape shape = {});

}  // namespace tarnwick::bench
