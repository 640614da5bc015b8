/*
 * Moves `now` to the Great Britain clock before cutting it to a day, so 23:30 UTC in summer
 * already belongs to the next day.
 */
#include "app/relative_day.hpp"

#include "model/time/great_britain_clock.hpp"

namespace tarnwick {

std::optional<std::chrono::sys_days> RelativeDay(std::string_view word,
                                                 std::chrono::sys_seconds now) {
    const auto today = std::chrono::sys_days{
        std::chrono::floor<std::chrono::days>(GreatBritainClock(now)).time_since_epoch()};
    if (word == "today") {
        return today;
    }
    if (word == "yesterday") {
        return today - std::chrono::days{1};
    }
    return std::nullopt;
}

}  // namespace tarnwick
