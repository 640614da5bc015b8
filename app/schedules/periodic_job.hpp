#pragma once

#include <chrono>
#include <functional>
#include <stop_token>
#include <thread>

namespace tarnwick {

// Runs `work` every `interval` on a thread of its own, the first time one interval after it was
// made. A round that falls due while `work` runs is held and run as soon as it ends; any further
// ones are dropped, and later rounds keep to the original grid.
//
// Destruction asks the job to stop: a waiting job ends at once; a running `work` sees the request
// on the stop token it was given (and should abort what it waits on), and destruction waits for
// it to return.
class PeriodicJob {
  public:
    using Clock = std::chrono::steady_clock;
    using Work = std::function<void(std::stop_token)>;

    PeriodicJob(Clock::duration interval, Work work);
    PeriodicJob(const PeriodicJob&) = delete;
    PeriodicJob& operator=(const PeriodicJob&) = delete;

  private:
    void Loop(std::stop_token stop);

    Clock::duration interval_;
    Work work_;
    std::jthread thread_;  // last: stopped and joined before the members above go
};

}  // namespace tarnwick
