/*
 * Sleeps by waiting on a condition that nobody signals, so only the deadline or the stop token
 * ends the wait.
 */
#include "platform/sleep.hpp"

#include <condition_variable>
#include <mutex>
#include <utility>

namespace tarnwick {

bool SleepUntilUnlessStopped(std::chrono::steady_clock::time_point until, std::stop_token stop) {
    std::mutex lock;
    std::condition_variable_any never;
    std::unique_lock held(lock);
    // The predicate is constantly false, so a spurious wakeup goes back to waiting.
    never.wait_until(held, stop, until, [] { return false; });
    return !stop.stop_requested();
}

bool SleepUnlessStopped(std::chrono::milliseconds wait, std::stop_token stop) {
    return SleepUntilUnlessStopped(std::chrono::steady_clock::now() + wait, std::move(stop));
}

}  // namespace tarnwick
