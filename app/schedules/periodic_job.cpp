/*
 * Sleeps until each due time on a thread of its own and then calls the work, until a stop is
 * requested.
 */
#include "app/schedules/periodic_job.hpp"

#include <algorithm>
#include <utility>

#include "platform/sleep.hpp"

namespace tarnwick {

// An interval of zero or less becomes one clock tick, because Loop divides by it.
PeriodicJob::PeriodicJob(Clock::duration interval, Work work)
    : interval_(std::max(interval, Clock::duration(1))),
      work_(std::move(work)),
      thread_([this](std::stop_token stop) { Loop(std::move(stop)); }) {}

void PeriodicJob::Loop(std::stop_token stop) {
    Clock::time_point due = Clock::now() + interval_;
    for (;;) {
        if (!SleepUntilUnlessStopped(due, stop)) {
            return;
        }
        // The round due now is taken; those missed since are dropped.
        const Clock::time_point now = Clock::now();
        // With an interval of 10, due 20 and now 35: (15 / 10 + 1) * 10 = 20, so the next round is
        // due at 40.
        due += ((now - due) / interval_ + 1) * interval_;
        work_(stop);
    }
}

}  // namespace tarnwick
