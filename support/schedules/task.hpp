#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "support/schedules/periodic_clock.hpp"
#include "support/schedules/unbuffered_channel.hpp"

namespace tarnwick {

// A periodic job: `Work` runs on each tick of `Ticker` until a message arrives on `ControlChan`.
struct Task {
    std::unique_ptr<PeriodicClock> Ticker;
    std::unique_ptr<UnbufferedChannel<bool>> ControlChan;
    std::function<void()> Work;

    // Runs `Work` on every tick until stopped; call it on a thread of its own.
    void Start();

    // Stops the ticks, then hands the stop message to the loop and returns once the loop took it,
    // so a `Work` in progress finishes first. Call it once, and only while `Start` runs: with no
    // loop to take the message it waits forever.
    void Stop();
};

// A task that is not yet running; its first tick falls one interval from now.
Task NewTask(std::chrono::steady_clock::duration interval, std::function<void()> work);

}  // namespace tarnwick
