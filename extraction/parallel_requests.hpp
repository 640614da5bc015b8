#pragma once

// What lets several requests of one walk be in flight at once: the jobs spread over a few
// threads, and a pause that a throttled answer imposes on all of them.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <stop_token>

#include "platform/error.hpp"

namespace tarnwick {

// A pause that every request of a walk waits out before it is sent. A throttled answer extends
// it to its Retry-After, so that one 429 holds back every request, for the longest wait asked.
class SharedPause {
  public:
    // The pause ends no earlier than `wait` from now.
    void Extend(std::chrono::milliseconds wait);

    // Waits until the pause has ended; false when `stop` was raised first.
    bool WaitOut(std::stop_token stop);

  private:
    std::mutex lock_;
    std::condition_variable_any changed_;
    std::chrono::steady_clock::time_point until_{};
};

// Runs job(i, stop) for every i from 0 up to `count`, taking them in order, on at most
// `parallel` threads (the calling one among them). The first job to fail raises the `stop` that
// the others were given, so that their transfers and waits end, and its error is returned; a stop
// raised on `cancel` reaches every job too. Returns when every started job has returned.
Status RunSideBySide(std::size_t count, std::size_t parallel, std::stop_token cancel,
                     const std::function<Status(std::size_t job, std::stop_token stop)>& job);

}  // namespace tarnwick
