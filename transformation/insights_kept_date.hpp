#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>

#include "model/record.hpp"
#include "platform/error.hpp"

namespace tarnwick {

// Leaves out of the rows of an Insights dataset those of another settlement date than `date`: a
// response asked over a window that reaches past the date also holds items of the next one. The
// date is read from `member`, the one that the dataset's mapping fills from its kept date field
// ("settlementDate", for TEMP "measurementDate"); a dataset without one fails, naming it.
Status KeepSettlementDate(std::string_view message, std::optional<std::size_t> member,
                          std::chrono::sys_days date, LayoutRows& read);

}  // namespace tarnwick
