#pragma once

// Date-time windows of Insights requests: the span of a settlement date on the Great Britain
// clock, and its split into requests no longer than an endpoint allows.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

struct InsightsWindow {
    std::chrono::sys_seconds from;
    std::chrono::sys_seconds to;

    bool operator==(const InsightsWindow&) const = default;
};

// From the midnight starting `first` to the midnight ending `last` on the Great Britain clock:
// 23, 24 or 25 hours a date.
InsightsWindow GreatBritainDays(std::chrono::sys_days first, std::chrono::sys_days last);

// Consecutive windows, each at most `limit` long, that together cover `window` exactly once;
// the whole window when there is no limit or it fits.
std::vector<InsightsWindow> SplitWindow(InsightsWindow window,
                                        std::optional<std::chrono::seconds> limit);

// "2024-04-30T23:00:00Z": an instant as the Insights API takes date-times.
std::string InsightsTimeText(std::chrono::sys_seconds instant);

}  // namespace tarnwick
