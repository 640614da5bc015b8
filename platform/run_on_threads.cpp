/*
 * The calling thread and its helpers draw job numbers from one shared counter until the numbers
 * run out or the stop is raised. A lock guards the kept error, and the helpers are joined before
 * it is returned.
 */
#include "platform/run_on_threads.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace tarnwick {

Status RunOnThreads(std::size_t count, std::size_t threads, OnFailure on_failure,
                    std::stop_token cancel,
                    const std::function<Status(std::size_t job, std::stop_token stop)>& job) {
    std::stop_source stop;
    // If `cancel` is already raised, this runs at once and no job starts.
    std::stop_callback cancelled(cancel, [&stop] { stop.request_stop(); });
    std::atomic<std::size_t> next = 0;
    std::mutex lock;
    Status first;
    auto work = [&] {
        for (std::size_t i = next++; i < count && !stop.stop_requested(); i = next++) {
            if (Status done = job(i, stop.get_token()); !done) {
                std::lock_guard held(lock);
                // A job ended by another's failure reports only that it was stopped.
                if (first.ok()) {
                    first = std::move(done);
                }
                if (on_failure == OnFailure::stop_others) {
                    stop.request_stop();
                }
            }
        }
    };
    {
        // The block's end joins the helpers, so `first` can then be read without the lock.
        std::vector<std::jthread> helpers;
        // Counting from 1 leaves a place for the calling thread: 4 threads and 3 jobs make 2
        // helpers. Zero threads count as one.
        for (std::size_t i = 1; i < std::min(std::max<std::size_t>(threads, 1), count); ++i) {
            helpers.emplace_back(work);
        }
        work();
    }
    return first;
}

}  // namespace tarnwick
