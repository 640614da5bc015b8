#pragma once

// The Great Britain clock: the program's local zone (Europe/London from the system's zone
// database), whatever zone the machine names. Greenwich Mean Time in winter, British Summer Time
// (one hour ahead) in summer.

#include <chrono>

namespace tarnwick {

// How far the Great Britain clock is ahead of UTC at an instant (0 or 1 hour since 1996).
std::chrono::seconds GreatBritainOffset(std::chrono::sys_seconds utc);

// The wall-clock reading of an instant on the Great Britain clock.
std::chrono::local_seconds GreatBritainClock(std::chrono::sys_seconds utc);

// The instant, in UTC, at which the Great Britain clock reads midnight starting `day`
// (2024-04-30 23:00:00 UTC for 1 May 2024, 2024-01-15 00:00:00 UTC for 15 January 2024).
std::chrono::sys_seconds GreatBritainMidnight(std::chrono::sys_days day);

}  // namespace tarnwick
