#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "pipeline/data_run.hpp"

namespace tarnwick {

// The closing line of a data run: "saved 90 records (FREQ 90) from 3 responses, 0 without
// content, in 3.2 s". `tables` are the tables that committed records, in table order.
std::string FormatRunSummary(const std::vector<std::pair<std::string, std::size_t>>& tables,
                             const ResponseCounts& counts,
                             std::chrono::steady_clock::duration elapsed);

}  // namespace tarnwick
