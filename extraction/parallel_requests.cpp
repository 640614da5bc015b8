#include "extraction/parallel_requests.hpp"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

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

Status RunSideBySide(std::size_t count, std::size_t parallel, std::stop_token cancel,
                     const std::function<Status(std::size_t job, std::stop_token stop)>& job) {
    std::stop_source failed;
    std::stop_callback cancelled(cancel, [&failed] { failed.request_stop(); });
    std::atomic<std::size_t> next = 0;
    std::mutex lock;
    Status first;
    auto work = [&] {
        for (std::size_t i = next++; i < count && !failed.stop_requested(); i = next++) {
            if (Status done = job(i, failed.get_token()); !done) {
                std::lock_guard held(lock);
                // A job ended by another's failure reports only that it was stopped.
                if (first.ok()) {
                    first = std::move(done);
                }
                failed.request_stop();
            }
        }
    };
    {
        std::vector<std::jthread> helpers;
        for (std::size_t i = 1; i < std::min(std::max<std::size_t>(parallel, 1), count); ++i) {
            helpers.emplace_back(work);
        }
        work();
    }
    return first;
}

}  // namespace tarnwick
