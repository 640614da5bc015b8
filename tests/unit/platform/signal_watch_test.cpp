#include "platform/signal_watch.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace tarnwick {
namespace {

bool IsBlocked(int signal) {
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    return sigismember(&mask, signal) == 1;
}

// Both signals, sent to the whole process while other threads run, reach the handler and not
// their default action; afterwards the thread's mask is what it was.
TEST(SignalWatch, HandsSigintAndSigtermToItsHandler) {
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<int> seen;
    {
        const SignalWatch watch([&](int signal) {
            std::lock_guard guard(lock);
            seen.push_back(signal);
            arrived.notify_all();
        });
        EXPECT_TRUE(IsBlocked(SIGINT));
        EXPECT_TRUE(IsBlocked(SIGTERM));
        std::jthread other([] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
        for (const int signal : {SIGTERM, SIGINT}) {
            ASSERT_EQ(kill(getpid(), signal), 0);
            std::unique_lock held(lock);
            ASSERT_TRUE(arrived.wait_for(held, std::chrono::seconds(10),
                                         [&] { return !seen.empty() && seen.back() == signal; }));
        }
    }
    EXPECT_EQ(seen, (std::vector<int>{SIGTERM, SIGINT}));
    EXPECT_FALSE(IsBlocked(SIGINT));
    EXPECT_FALSE(IsBlocked(SIGTERM));
}

}  // namespace
}  // namespace tarnwick
