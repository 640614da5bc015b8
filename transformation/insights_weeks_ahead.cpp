/*
 * Decides whether a forecast item is for a week near enough to its publication to be kept. The
 * forecast's ISO week and the publication's day are each brought to their Monday, and the weeks
 * between the two are compared with the mapping's range.
 */
#include "transformation/insights_weeks_ahead.hpp"

#include <chrono>

#include "model/time/great_britain_clock.hpp"

namespace tarnwick {
namespace {

// The Monday starting a day's ISO week.
std::chrono::sys_days MondayOf(std::chrono::sys_days day) {
    // Monday is 1 and Sunday 7 in ISO numbering, so a Sunday goes back six days.
    return day - std::chrono::days{std::chrono::weekday{day}.iso_encoding() - 1};
}

// The Monday starting ISO week `week` of `year`: week 1 holds 4 January.
std::optional<std::chrono::sys_days> IsoWeekStart(std::int64_t year, std::int64_t week) {
    if (year < 1 || year > 9999 || week < 1 || week > 53) {
        return std::nullopt;
    }
    const std::chrono::sys_days fourth{std::chrono::year{static_cast<int>(year)} /
                                       std::chrono::January / 4};
    // 4 January 2020 was a Saturday, so week 1 began on 30 December 2019 and week 2 on 6 January.
    return MondayOf(fourth) + std::chrono::weeks{week - 1};
}

}  // namespace

bool WithinWeeksAhead(const InsightsPlan& plan, const std::vector<ItemValue>& values) {
    // The mapping must have weeks_ahead, as it is read here without a test.
    const WeeksAhead& weeks = *plan.mapping->weeks_ahead;
    auto value = [&](int slot) -> const ItemValue& {
        return values[static_cast<std::size_t>(slot)];
    };
    const std::optional<std::int64_t> year = IntegerOf(value(plan.year_slot));
    const std::optional<std::int64_t> week = IntegerOf(value(plan.week_slot));
    Result<std::chrono::system_clock::time_point> published = DateTimeOf(value(plan.publish_slot));
    if (!published || !year || !week) {
        return false;
    }
    const std::optional<std::chrono::sys_days> start = IsoWeekStart(*year, *week);
    if (!start) {
        return false;
    }
    // The day is taken from the British clock: 23:30 UTC on a summer Sunday is already Monday
    // there, and so a week later.
    const std::chrono::local_days published_on = std::chrono::floor<std::chrono::days>(
        GreatBritainClock(std::chrono::floor<std::chrono::seconds>(*published)));
    const std::chrono::sys_days published_monday =
        MondayOf(std::chrono::sys_days{published_on.time_since_epoch()});
    // Both days are Mondays, so the division leaves no remainder; a week already past gives a
    // negative number.
    const auto ahead = (*start - published_monday).count() / 7;
    return ahead >= weeks.first && ahead <= weeks.last;
}

}  // namespace tarnwick
