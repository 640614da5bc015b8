/*
 * Drives PeriodicClock with made-up instants counted from a fixed start, so no test sleeps or
 * depends on how fast it runs.
 */
#include "support/schedules/periodic_clock.hpp"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

using namespace std::chrono_literals;
using Clock = PeriodicClock::Clock;

TEST(PeriodicClock, FirstTickFallsOneIntervalAfterCreation) {
    Clock::time_point start = Clock::now();
    PeriodicClock clock(100ms, start);
    EXPECT_EQ(clock.NextTick(), start + 100ms);
    EXPECT_FALSE(clock.TakeTick(start + 99ms));
    EXPECT_TRUE(clock.TakeTick(start + 100ms));
    // The same instant cannot take a second tick, because the first take moved the due time to 200
    // ms.
    EXPECT_FALSE(clock.TakeTick(start + 100ms));
    EXPECT_EQ(clock.NextTick(), start + 200ms);
}

TEST(PeriodicClock, HoldsOneMissedTickAndKeepsItsGrid) {
    Clock::time_point start = Clock::now();
    PeriodicClock clock(100ms, start);
    // Seven ticks fell due while nobody took one: only one is held.
    EXPECT_TRUE(clock.TakeTick(start + 750ms));
    EXPECT_FALSE(clock.TakeTick(start + 750ms));
    // (750 - 100) / 100 gives 6 missed ticks, so the due time moves by 7 intervals from 100 to 800
    // ms, not to 850.
    EXPECT_EQ(clock.NextTick(), start + 800ms);
    EXPECT_TRUE(clock.TakeTick(start + 800ms));
}

TEST(PeriodicClock, StoppedClockNeverTicksAgain) {
    Clock::time_point start = Clock::now();
    PeriodicClock clock(100ms, start);
    clock.Stop();
    EXPECT_EQ(clock.NextTick(), std::nullopt);
    EXPECT_FALSE(clock.TakeTick(start + 1h));
}

TEST(PeriodicClock, NonPositiveIntervalStillAdvances) {
    Clock::time_point start = Clock::now();
    // The constructor raises the zero interval to one unit of the clock; TakeTick would otherwise
    // divide by zero.
    PeriodicClock clock(0ms, start);
    EXPECT_TRUE(clock.TakeTick(start + 1ms));
    ASSERT_TRUE(clock.NextTick().has_value());
    EXPECT_GT(*clock.NextTick(), start + 1ms);
}

}  // namespace
}  // namespace tarnwick
