/*
 * Runs tasks on real threads and real time to check when work runs and what Stop guarantees. Each
 * test starts the loop on its own thread, stops it, and joins it before the locals that the work
 * refers to go away.
 */
#include "support/schedules/task.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace tarnwick {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Work that records when it ran and lets the test wait for a number of runs.
class WorkLog {
  public:
    void Ran() {
        std::lock_guard guard(mutex_);
        runs_.push_back(Clock::now());
        changed_.notify_all();
    }

    bool WaitForRuns(std::size_t count) {
        std::unique_lock lock(mutex_);
        // The 10 s limit turns a loop that never ticks into a failed assertion instead of a hang.
        return changed_.wait_for(lock, 10s, [&] { return runs_.size() >= count; });
    }

    std::vector<Clock::time_point> Runs() {
        std::lock_guard guard(mutex_);
        return runs_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Clock::time_point> runs_;
};

TEST(Task, RunsWorkOnEveryTickAndNoneAfterStop) {
    WorkLog log;
    // Taken before the task is made, so the first run cannot be earlier than this plus one
    // interval, however slow the machine.
    Clock::time_point created = Clock::now();
    Task task = NewTask(20ms, [&] { log.Ran(); });
    std::thread loop([&] { task.Start(); });

    ASSERT_TRUE(log.WaitForRuns(3));
    task.Stop();
    loop.join();

    std::vector<Clock::time_point> runs = log.Runs();
    EXPECT_GE(runs.front(), created + 20ms);  // never before the first interval is over
    // Three intervals are long enough for a loop that was still ticking to add a run.
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(log.Runs().size(), runs.size());
}

// The work blocks on `release`, so the test decides how long it lasts and can look at Stop in the
// meantime.
TEST(Task, StopWaitsForARunningWork) {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool release = false;
    Task task = NewTask(10ms, [&] {
        std::unique_lock lock(mutex);
        started = true;
        changed.notify_all();
        changed.wait_for(lock, 10s, [&] { return release; });
    });
    std::thread loop([&] { task.Start(); });
    {
        // Stop must not be called before the work has begun, or the loop could take the message
        // without running it.
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return started; }));
    }

    std::atomic<bool> stopped{false};
    // Stop blocks until the loop takes its message, so it needs a thread of its own while this one
    // releases the work.
    std::thread stopper([&] {
        task.Stop();
        stopped = true;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(stopped) << "Stop returned while Work was still running";

    {
        std::lock_guard guard(mutex);
        release = true;
        changed.notify_all();
    }
    stopper.join();
    loop.join();
    EXPECT_TRUE(stopped);
}

// The stop message has to end the wait for a tick that is still an hour away.
TEST(Task, RunShorterThanTheIntervalNeverWorks) {
    std::atomic<int> runs{0};
    Task task = NewTask(1h, [&] { ++runs; });
    std::thread loop([&] { task.Start(); });
    std::this_thread::sleep_for(20ms);
    task.Stop();
    loop.join();
    EXPECT_EQ(runs, 0);
}

TEST(Task, StopBeforeTheLoopWaitsStillEnds) {
    // Stop may come while the loop thread has not yet begun to wait.
    Task task = NewTask(1h, [] {});
    std::thread loop([&] { task.Start(); });
    // Either order of the two threads must work: a message offered early stays in the channel
    // until the loop receives it.
    task.Stop();
    loop.join();
}

}  // namespace
}  // namespace tarnwick
