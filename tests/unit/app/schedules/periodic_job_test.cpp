/*
 * Checks when a periodic job calls its work and what ending the job does to a call in progress.
 * Each test holds the job in a std::optional, so that reset() destroys it at a chosen moment. The
 * work runs on the job's own thread, so whatever it shares with a test is guarded by a mutex, an
 * atomic or a promise, and is declared before the job so that it outlives it.
 */
#include "app/schedules/periodic_job.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tarnwick {
namespace {

using namespace std::chrono_literals;
using Clock = PeriodicJob::Clock;

// Work that records when it ran and lets the test wait for a number of runs.
class WorkLog {
  public:
    void Ran() {
        std::lock_guard guard(mutex_);
        runs_.push_back(Clock::now());
        changed_.notify_all();
    }

    // Runs recorded before the call count too. Gives up after ten seconds, so a job that stalls
    // fails the test instead of hanging it.
    bool WaitForRuns(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return runs_.size() >= count; });
    }

    // Copies the times under the lock, so the caller can read them while work goes on.
    std::vector<Clock::time_point> Runs() {
        std::lock_guard guard(mutex_);
        return runs_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Clock::time_point> runs_;
};

TEST(PeriodicJob, RunsWorkEveryIntervalAndNoneAfterItEnds) {
    WorkLog log;
    // Read before the job exists, so the lower bound checked below holds however late the job's
    // thread starts.
    Clock::time_point created = Clock::now();
    std::optional<PeriodicJob> job(std::in_place, 20ms, [&](std::stop_token) { log.Ran(); });

    ASSERT_TRUE(log.WaitForRuns(3));
    job.reset();

    std::vector<Clock::time_point> runs = log.Runs();
    EXPECT_GE(runs.front(), created + 20ms);  // never before the first interval is over
    // Three intervals: a job that was still alive would add about three runs and change the size.
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(log.Runs().size(), runs.size());
}

TEST(PeriodicJob, EndingWaitsForARunningWork) {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool release = false;
    std::optional<PeriodicJob> job(std::in_place, 10ms, [&](std::stop_token) {
        std::unique_lock lock(mutex);
        started = true;
        changed.notify_all();
        // Waiting gives up the mutex, which lets the test take it to set release.
        changed.wait_for(lock, 10s, [&] { return release; });
    });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return started; }));
    }

    std::atomic<bool> ended{false};
    std::thread ender([&] {
        job.reset();
        ended = true;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(ended) << "the job ended while its work was still running";

    {
        std::lock_guard guard(mutex);
        release = true;
        changed.notify_all();
    }
    ender.join();
    EXPECT_TRUE(ended);
}

TEST(PeriodicJob, EndingAsksTheRunningWorkToStop) {
    std::promise<void> started;
    std::atomic<bool> saw_stop{false};
    std::optional<PeriodicJob> job(std::in_place, 10ms, [&](std::stop_token stop) {
        // A promise can be set only once, so a call after the stop must leave before set_value().
        if (saw_stop) {
            return;
        }
        started.set_value();
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        // The predicate is never true, so only the stop request or the hour ends this wait.
        never.wait_for(lock, stop, 1h, [] { return false; });
        saw_stop = stop.stop_requested();
    });
    ASSERT_EQ(started.get_future().wait_for(10s), std::future_status::ready);
    job.reset();  // would wait an hour if the work were not told
    EXPECT_TRUE(saw_stop);
}

TEST(PeriodicJob, RunShorterThanTheIntervalNeverWorks) {
    std::atomic<int> runs{0};
    std::optional<PeriodicJob> job(std::in_place, 1h, [&](std::stop_token) { ++runs; });
    std::this_thread::sleep_for(20ms);
    job.reset();
    EXPECT_EQ(runs, 0);
}

TEST(PeriodicJob, EndingAtOnceAfterStartStillEnds) {
    // The job may end before its thread has begun to wait.
    std::optional<PeriodicJob> job(std::in_place, 1h, [](std::stop_token) {});
    job.reset();
}

}  // namespace
}  // namespace tarnwick
