#include "support/schedules/periodic_clock.hpp"

#include <algorithm>

namespace tarnwick {

PeriodicClock::PeriodicClock(Clock::duration interval, Clock::time_point start)
    : interval_(std::max(interval, Clock::duration(1))), due_(start + interval_) {}

std::optional<PeriodicClock::Clock::time_point> PeriodicClock::NextTick() const {
    std::lock_guard guard(mutex_);
    if (stopped_) {
        return std::nullopt;
    }
    return due_;
}

bool PeriodicClock::TakeTick(Clock::time_point now) {
    std::lock_guard guard(mutex_);
    if (stopped_ || now < due_) {
        return false;
    }
    // The ticks between the held one and now were dropped; the next one is the first after now.
    auto missed = (now - due_) / interval_;
    due_ += (missed + 1) * interval_;
    return true;
}

void PeriodicClock::Stop() {
    std::lock_guard guard(mutex_);
    stopped_ = true;
}

}  // namespace tarnwick
