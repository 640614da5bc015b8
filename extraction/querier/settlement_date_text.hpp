#pragma once

#include <string>

#include "utils/cli/cli_args.hpp"

namespace tarnwick {

// "2021-03-01 00:00:00 +0000 UTC": how the progress header names the ends of the range.
std::string UtcTimestampText(UtcTime time);

// "2021-03-01": the SettlementDate value of a per-period request.
std::string SettlementDateText(UtcTime date);

// "2021-03-01 00:00:00": the from and to values of a date-time-range request.
std::string SettlementDateTimeText(UtcTime time);

}  // namespace tarnwick
