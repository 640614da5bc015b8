#pragma once

// The Great Britain clock: Greenwich Mean Time in winter, British Summer Time (one hour ahead)
// from 01:00 UTC on the last Sunday of March to 01:00 UTC on the last Sunday of October, the
// rule in force since 1996. It does not depend on the machine's own time zone.

#include <chrono>

namespace tarnwick {

// How far the Great Britain clock is ahead of UTC at an instant: 0 or 1 hour.
std::chrono::seconds GreatBritainOffset(std::chrono::sys_seconds utc);

// The wall-clock reading of an instant on the Great Britain clock.
std::chrono::local_seconds GreatBritainClock(std::chrono::sys_seconds utc);

// The instant, in UTC, at which the Great Britain clock reads midnight starting `day`
// (2024-04-30 23:00:00 UTC for 1 May 2024, 2024-01-15 00:00:00 UTC for 15 January 2024).
std::chrono::sys_seconds GreatBritainMidnight(std::chrono::sys_days day);

}  // namespace tarnwick
