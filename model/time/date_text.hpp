#pragma once

// Dates and times written as the requests and the progress header write them.

#include <chrono>
#include <string>

namespace tarnwick {

// "2021-03-01": a calendar date, such as a settlement date.
std::string DateText(std::chrono::sys_days date);

// "2021-03-01": the date of an instant in UTC, such as the SettlementDate of a request.
std::string SettlementDateText(std::chrono::sys_seconds date);

// "2021-03-01 00:00:00": an instant in UTC, such as the from and to of a date-time-range request.
std::string SettlementDateTimeText(std::chrono::sys_seconds time);

// "2021-03-01 00:00:00 +0000 UTC": how the progress header names the ends of the range.
std::string UtcTimestampText(std::chrono::sys_seconds time);

}  // namespace tarnwick
