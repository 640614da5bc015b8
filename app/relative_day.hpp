#pragma once

// Dates named by a word instead of written out: "today" and "yesterday" on the Great Britain
// clock, so that a nightly job loads the settlement day that has just ended, wherever it runs.

#include <chrono>
#include <optional>
#include <string_view>

namespace tarnwick {

// The day `word` names at the instant `now`, as the date it reads on the Great Britain clock
// ("today"), or the day before it ("yesterday"); nothing for any other word.
std::optional<std::chrono::sys_days> RelativeDay(std::string_view word,
                                                 std::chrono::sys_seconds now);

}  // namespace tarnwick
