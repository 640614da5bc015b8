/*
 * Checks both sides of the handover between two threads: a send lasts until its message is taken,
 * and a receive ends with a message or at its deadline.
 */
#include "support/schedules/unbuffered_channel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tarnwick {
namespace {

using namespace std::chrono_literals;
using Clock = UnbufferedChannel<bool>::Clock;

TEST(UnbufferedChannel, SendWaitsUntilTheMessageIsTaken) {
    UnbufferedChannel<int> channel;
    std::atomic<bool> sent{false};
    std::thread sender([&] {
        channel.Send(7);
        sent = true;
    });
    // Gives the sender time to offer its message and, if Send did not wait, to set the flag.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(sent);
    EXPECT_EQ(channel.ReceiveUntil(Clock::now() + 10s), 7);
    sender.join();
    EXPECT_TRUE(sent);
}

TEST(UnbufferedChannel, ReceiveGivesUpAtItsDeadline) {
    UnbufferedChannel<bool> channel;
    Clock::time_point deadline = Clock::now() + 20ms;
    EXPECT_EQ(channel.ReceiveUntil(deadline), std::nullopt);
    EXPECT_GE(Clock::now(), deadline);
    // A deadline already past returns at once when nothing is offered.
    EXPECT_EQ(channel.ReceiveUntil(Clock::now() - 1s), std::nullopt);
}

TEST(UnbufferedChannel, ReceiverWithoutDeadlineWaitsForTheSender) {
    UnbufferedChannel<bool> channel;
    std::thread sender([&] {
        std::this_thread::sleep_for(20ms);
        channel.Send(false);
    });
    // The result must hold a message whose value is false; an empty optional would not compare
    // equal.
    EXPECT_EQ(channel.ReceiveUntil(std::nullopt), false);
    sender.join();
}

}  // namespace
}  // namespace tarnwick
