/*
 * Works out the UTC windows that Insights requests ask for: GreatBritainDays spans whole local
 * dates, SplitWindow cuts a span to a limit, and InsightsTimeText writes the ends.
 */
#include "extraction/insights_window.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "model/time/date_text.hpp"
#include "model/time/great_britain_clock.hpp"

namespace tarnwick {

InsightsWindow GreatBritainDays(std::chrono::sys_days first, std::chrono::sys_days last) {
    // In summer, 2024-05-01 runs from 2024-04-30T23:00:00Z to 2024-05-01T23:00:00Z.
    return {GreatBritainMidnight(first), GreatBritainMidnight(last + std::chrono::days{1})};
}

std::vector<InsightsWindow> SplitWindow(InsightsWindow window,
                                        std::optional<std::chrono::seconds> limit) {
    // A limit of zero or less would keep the loop below from moving forward, so it counts as no
    // limit.
    if (!limit || limit->count() <= 0) {
        return {window};
    }
    std::vector<InsightsWindow> parts;
    for (std::chrono::sys_seconds from = window.from;;) {
        const std::chrono::sys_seconds to = std::min(window.to, from + *limit);
        parts.push_back({from, to});
        if (to == window.to) {
            return parts;
        }
        // The next part starts where this one ended: 50 hours under a 24-hour limit give 24, 24
        // and 2.
        from = to;
    }
}

std::string InsightsTimeText(std::chrono::sys_seconds instant) {
    using namespace std::chrono;
    const sys_days day = floor<days>(instant);
    const hh_mm_ss time{instant - day};
    return fmt::format("{}T{:02}:{:02}:{:02}Z", DateText(day), time.hours().count(),
                       time.minutes().count(), time.seconds().count());
}

}  // namespace tarnwick
