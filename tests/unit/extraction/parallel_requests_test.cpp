/*
 * Checks that a thread waiting on a shared pause is held until the latest end that another thread
 * sets.
 */
#include "extraction/parallel_requests.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace tarnwick {
namespace {

using namespace std::chrono_literals;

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
    // 20 ms plus 300 ms ends the pause at about 320 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
}

}  // namespace
}  // namespace tarnwick
