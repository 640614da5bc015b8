/*
 * Drives RunOnThreads in both failure modes with jobs that record what ran, how many ran together
 * and who saw a stop request, and then tests the interruptible sleeps those jobs wait in. The jobs
 * write to atomics, or to sets under a mutex, and the test checks them after RunOnThreads has
 * returned. Where the order of failures matters, jobs hold each other up through shared flags and
 * counters, so the outcome does not hang on how threads are scheduled.
 */
#include "platform/run_on_threads.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "platform/sleep.hpp"

namespace tarnwick {
namespace {

using namespace std::chrono_literals;

TEST(RunOnThreads, EveryJobRunsOnceWithAtMostTheGivenNumberAtATime) {
    for (OnFailure on_failure : {OnFailure::stop_others, OnFailure::finish_all}) {
        // One thread forces the jobs into a row, three share ten jobs, and sixteen are more than
        // there are jobs.
        for (std::size_t threads : {1u, 3u, 16u}) {
            std::mutex lock;
            // A multiset, because a job run twice would vanish in a plain set.
            std::multiset<std::size_t> ran;
            std::atomic<int> running = 0;
            std::atomic<int> most = 0;
            const Status status =
                RunOnThreads(10, threads, on_failure, {}, [&](std::size_t job, std::stop_token) {
                    const int now = ++running;
                    int seen = most.load();
                    // Raises the maximum without a lock: a failed exchange loads the current value
                    // into seen, so the loop ends when this thread has stored its count or another
                    // has stored one at least as high.
                    while (now > seen && !most.compare_exchange_weak(seen, now)) {
                    }
                    // Keeps jobs overlapping long enough for a broken limit to show in the
                    // maximum.
                    std::this_thread::sleep_for(20ms);
                    --running;
                    std::lock_guard held(lock);
                    ran.insert(job);
                    return Status{};
                });
            EXPECT_TRUE(status.ok());
            EXPECT_EQ(ran, (std::multiset<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9})) << threads;
            EXPECT_LE(most.load(), static_cast<int>(threads));
            EXPECT_GE(most.load(), 1);
        }
    }
}

TEST(RunOnThreads, TheFirstFailureStopsTheOthersAndIsReturned) {
    std::atomic<int> started = 0;
    std::atomic<int> stopped_while_waiting = 0;
    const Status status =
        RunOnThreads(20, 4, OnFailure::stop_others, {}, [&](std::size_t job, std::stop_token stop) {
            ++started;
            if (job == 2) {
                // Job 2 fails only once four jobs have started, so the failure finds the three
                // others already running.
                while (started.load() < 4) {
                    std::this_thread::sleep_for(1ms);
                }
                return Status{Error("GET /datasets/BOD: error status was 404 instead of 200")};
            }
            // False means the stop request cut the wait short. A missed request would hold the
            // test for a minute and then return success.
            if (!SleepUnlessStopped(60s, stop)) {
                ++stopped_while_waiting;
                return Status{Error("the data run was cancelled", ErrorKind::cancelled)};
            }
            return Status{};
        });
    ASSERT_FALSE(status.ok());
    // The stopped jobs return errors too, but later, and these must not replace the error of job
    // 2.
    EXPECT_EQ(status.error().text(), "GET /datasets/BOD: error status was 404 instead of 200");
    EXPECT_EQ(started.load(), 4) << "no job starts after the failure";
    // Four started, less job 2, which failed by itself.
    EXPECT_EQ(stopped_while_waiting.load(), 3);
}

// Saving's way: a failing group leaves the others to finish, and the first failure in time is
// the one returned, whichever job it was.
TEST(RunOnThreads, WithFinishAllEveryJobRunsToItsEndAndTheFirstFailureInTimeIsReturned) {
    std::mutex lock;
    std::set<std::size_t> finished;
    std::atomic<bool> first_failed = false;
    const Status status = RunOnThreads(12, 3, OnFailure::finish_all, {},
                                       [&](std::size_t job, std::stop_token stop) -> Status {
                                           // Job 7 holds its thread until job 1 has set the flag,
                                           // so the job with the higher number is also the later
                                           // failure.
                                           if (job == 7) {
                                               while (!first_failed.load()) {
                                                   std::this_thread::sleep_for(1ms);
                                               }
                                               return Error("the later failure");
                                           }
                                           if (job == 1) {
                                               first_failed = true;
                                               return Error("the first failure");
                                           }
                                           // Gives a stop request time to arrive, so that the
                                           // check after it would notice one.
                                           std::this_thread::sleep_for(5ms);
                                           EXPECT_FALSE(stop.stop_requested()) << job;
                                           std::lock_guard held(lock);
                                           finished.insert(job);
                                           return kOk;
                                       });
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().text(), "the first failure");
    // Twelve jobs less the two that fail, 1 and 7.
    EXPECT_EQ(finished, (std::set<std::size_t>{0, 2, 3, 4, 5, 6, 8, 9, 10, 11}));
}

TEST(RunOnThreads, TheRunsCancellationReachesEveryJob) {
    for (OnFailure on_failure : {OnFailure::stop_others, OnFailure::finish_all}) {
        std::stop_source run;
        // Declared after run, so it is joined before the stop source it refers to is destroyed.
        std::jthread canceller([&run] {
            std::this_thread::sleep_for(100ms);
            run.request_stop();
        });
        std::atomic<int> stopped = 0;
        const Status status =
            RunOnThreads(8, 4, on_failure, run.get_token(), [&](std::size_t, std::stop_token stop) {
                if (!SleepUnlessStopped(60s, stop)) {
                    ++stopped;
                    return Status{Error("the data run was cancelled", ErrorKind::cancelled)};
                }
                return Status{};
            });
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().kind(), ErrorKind::cancelled);
        // The four threads each hold one sleeping job when the request comes; jobs 4 to 7 are
        // still waiting for a thread.
        EXPECT_EQ(stopped.load(), 4) << "no job starts after the cancellation";
    }
}

TEST(SleepUnlessStopped, EndsWhenTheTimeHasPassedOrAtOnceWhenStopped) {
    EXPECT_TRUE(SleepUnlessStopped(1ms, {}));
    EXPECT_TRUE(SleepUnlessStopped(-5ms, {})) << "a time already past is no wait";
    std::stop_source raised;
    raised.request_stop();
    EXPECT_FALSE(SleepUnlessStopped(1h, raised.get_token()));
    std::stop_source later;
    std::jthread stopper([&later] {
        std::this_thread::sleep_for(20ms);
        later.request_stop();
    });
    // The variant that takes a point in time, stopped by another thread in the middle of the wait.
    EXPECT_FALSE(SleepUntilUnlessStopped(std::chrono::steady_clock::now() + 1h, later.get_token()));
}

}  // namespace
}  // namespace tarnwick
