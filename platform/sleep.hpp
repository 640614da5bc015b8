#pragma once

#include <chrono>
#include <stop_token>

namespace tarnwick {

// Sleeps until `until`, or less when `stop` is raised; false when it was.
bool SleepUntilUnlessStopped(std::chrono::steady_clock::time_point until, std::stop_token stop);

// Sleeps for `wait`, or less when `stop` is raised; false when it was.
bool SleepUnlessStopped(std::chrono::milliseconds wait, std::stop_token stop);

}  // namespace tarnwick
