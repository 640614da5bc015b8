#include "extraction/parallel_requests.hpp"

#include <algorithm>

namespace tarnwick {

void SharedPause::Extend(std::chrono::milliseconds wait) {
    std::lock_guard held(lock_);
    until_ = std::max(until_, std::chrono::steady_clock::now() + wait);
    changed_.notify_all();
}

bool SharedPause::WaitOut(std::stop_token stop) {
    std::unique_lock held(lock_);
    // Woken when the pause is extended, so that a waiter keeps to the latest end.
    while (!stop.stop_requested()) {
        const auto until = until_;
        if (std::chrono::steady_clock::now() >= until) {
            return true;
        }
        changed_.wait_until(held, stop, until, [&] { return until_ != until; });
    }
    return false;
}

}  // namespace tarnwick
