#pragma once

#include <chrono>
#include <mutex>
#include <optional>

namespace tarnwick {

// A clock that ticks every interval, the first tick one interval after it was made. It holds at
// most one tick that nobody has taken: ticks that fall due while one is held are dropped, and
// later ticks stay on the original grid. Safe for concurrent use.
class PeriodicClock {
  public:
    using Clock = std::chrono::steady_clock;

    // A non-positive interval is treated as the shortest one the clock can measure.
    explicit PeriodicClock(Clock::duration interval, Clock::time_point start = Clock::now());

    // When the held tick falls due; none once the clock is stopped.
    std::optional<Clock::time_point> NextTick() const;

    // Takes the held tick if it has fallen due by `now`.
    bool TakeTick(Clock::time_point now);

    // No tick falls due any more, and a tick not yet taken is dropped.
    void Stop();

  private:
    mutable std::mutex mutex_;
    Clock::duration interval_;
    Clock::time_point due_;
    bool stopped_ = false;
};

}  // namespace tarnwick
