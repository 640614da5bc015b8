/*
 * Builds each longer text from the shorter one, so the date is formatted in one place; no time
 * zone is applied.
 */
#include "model/time/date_text.hpp"

#include <fmt/format.h>

namespace tarnwick {

std::string DateText(std::chrono::sys_days day) {
    const std::chrono::year_month_day date{day};
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
}

std::string SettlementDateText(std::chrono::sys_seconds date) {
    // Floor rounds to the earlier day even before 1970: -3600 s is 1969-12-31, where truncation
    // would give 1970-01-01.
    return DateText(std::chrono::floor<std::chrono::days>(date));
}

std::string SettlementDateTimeText(std::chrono::sys_seconds time) {
    const auto day = std::chrono::floor<std::chrono::days>(time);
    // The remainder lies between 0 and 86,399 seconds, so the clock is never negative.
    const std::chrono::hh_mm_ss clock{time - day};
    return fmt::format("{} {:02}:{:02}:{:02}", SettlementDateText(time), clock.hours().count(),
                       clock.minutes().count(), clock.seconds().count());
}

std::string UtcTimestampText(std::chrono::sys_seconds time) {
    return SettlementDateTimeText(time) + " +0000 UTC";  // fixed text
}

}  // namespace tarnwick
