/*
 * Writes UTC times as fixed-width text, each longer form built on the shorter one so that their
 * date parts agree.
 */
#include "extraction/querier/settlement_date_text.hpp"

#include <fmt/format.h>

#include <chrono>

namespace tarnwick {

std::string SettlementDateText(UtcTime date) {
    const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(date)};
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(day.year()),
                       static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
}

std::string SettlementDateTimeText(UtcTime time) {
    // The time since midnight is what remains after the whole days: 2021-03-01 13:05:09 splits
    // into 2021-03-01 and 13:05:09, each part padded with zeros.
    const auto day = std::chrono::floor<std::chrono::days>(time);
    const std::chrono::hh_mm_ss clock{time - day};
    return fmt::format("{} {:02}:{:02}:{:02}", SettlementDateText(time), clock.hours().count(),
                       clock.minutes().count(), clock.seconds().count());
}

std::string UtcTimestampText(UtcTime time) {
    return SettlementDateTimeText(time) + " +0000 UTC";
}

}  // namespace tarnwick
