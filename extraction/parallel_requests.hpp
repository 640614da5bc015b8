#pragma once

// What lets several requests of one walk be in flight at once: a pause that a throttled answer
// imposes on all of them.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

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

}  // namespace tarnwick
