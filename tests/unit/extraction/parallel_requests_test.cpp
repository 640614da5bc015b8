#include "extraction/parallel_requests.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

namespace tarnwick {
namespace {

using namespace std::chrono_literals;

TEST(RunSideBySide, EveryJobRunsOnceWithAtMostTheGivenNumberAtATime) {
    for (std::size_t parallel : {1u, 3u, 16u}) {
        std::mutex lock;
        std::multiset<std::size_t> ran;
        std::atomic<int> running = 0;
        std::atomic<int> most = 0;
        const Status status =
            RunSideBySide(10, parallel, {}, [&](std::size_t job, std::stop_token) {
                const int now = ++running;
                int seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                std::this_thread::sleep_for(20ms);
                --running;
                std::lock_guard held(lock);
                ran.insert(job);
                return Status{};
            });
        EXPECT_TRUE(status.ok());
        EXPECT_EQ(ran, (std::multiset<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9})) << parallel;
        EXPECT_LE(most.load(), static_cast<int>(parallel));
        EXPECT_GE(most.load(), 1);
    }
}

TEST(RunSideBySide, TheFirstFailureStopsTheOthersAndIsReturned) {
    std::atomic<int> started = 0;
    std::atomic<int> stoppedWhileWaiting = 0;
    const Status status = RunSideBySide(20, 4, {}, [&](std::size_t job, std::stop_token stop) {
        ++started;
        if (job == 2) {
            while (started.load() < 4) {
                std::this_thread::sleep_for(1ms);
            }
            return Status{Error("GET /datasets/BOD: error status was 404 instead of 200")};
        }
        SharedPause pause;
        pause.Extend(60s);
        if (!pause.WaitOut(stop)) {
            ++stoppedWhileWaiting;
            return Status{Error("the data run was cancelled", ErrorKind::cancelled)};
        }
        return Status{};
    });
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().text(), "GET /datasets/BOD: error status was 404 instead of 200");
    EXPECT_EQ(started.load(), 4) << "no job starts after the failure";
    EXPECT_EQ(stoppedWhileWaiting.load(), 3);
}

TEST(RunSideBySide, TheRunsCancellationReachesEveryJob) {
    std::stop_source run;
    std::jthread canceller([&run] {
        std::this_thread::sleep_for(100ms);
        run.request_stop();
    });
    std::atomic<int> stopped = 0;
    const Status status =
        RunSideBySide(8, 4, run.get_token(), [&](std::size_t, std::stop_token stop) {
            SharedPause pause;
            pause.Extend(60s);
            if (!pause.WaitOut(stop)) {
                ++stopped;
                return Status{Error("the data run was cancelled", ErrorKind::cancelled)};
            }
            return Status{};
        });
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().kind(), ErrorKind::cancelled);
    EXPECT_EQ(stopped.load(), 4);
}

TEST(SharedPause, AWaiterKeepsToTheLatestEnd) {
    SharedPause pause;
    EXPECT_TRUE(pause.WaitOut({})) << "no pause: no wait";
    pause.Extend(100ms);
    std::jthread extender([&pause] {
        std::this_thread::sleep_for(20ms);
        pause.Extend(300ms);
        pause.Extend(10ms);  // a shorter wait does not shorten the pause
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(pause.WaitOut({}));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
}

}  // namespace
}  // namespace tarnwick
