/*
 * Runs the work on the thread that calls Start, using the clock's next tick as the deadline for
 * receiving a stop message, so one wait serves both.
 */
#include "support/schedules/task.hpp"

#include <utility>

namespace tarnwick {

void Task::Start() {
    for (;;) {
        // A waiting stop message is taken before a due tick.
        if (ControlChan->ReceiveUntil(Ticker->NextTick())) {
            return;
        }
        if (Ticker->TakeTick(PeriodicClock::Clock::now())) {
            Work();
        }
    }
}

void Task::Stop() {
    // With the clock stopped, NextTick gives no deadline and the loop simply waits for the message
    // sent next.
    Ticker->Stop();
    ControlChan->Send(true);
}

Task NewTask(std::chrono::steady_clock::duration interval, std::function<void()> work) {
    return Task{std::make_unique<PeriodicClock>(interval),
                std::make_unique<UnbufferedChannel<bool>>(), std::move(work)};
}

}  // namespace tarnwick
