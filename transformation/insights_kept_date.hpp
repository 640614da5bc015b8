#pragma once

#include <chrono>
#include <string_view>

#include "model/record.hpp"
#include "platform/error.hpp"

namespace tarnwick {

// Leaves out of the rows of an Insights dataset those of another settlement date than `date`: a
// response asked over a window that reaches past the date also holds items of the next one. The
// date is read from the member that the dataset's mapping fills from its kept date field
// ("settlementDate", for TEMP "measurementDate"); a dataset without one fails, naming it.
Status KeepSettlementDate(std::string_view message, std::chrono::sys_days date, LayoutRows& read);

}  // namespace tarnwick
