/*
 * Checks the conversions from UTC to British time: the offset at an instant, the UTC instant at
 * which a local day starts, and the wall clock reading. The offset is compared with the C library
 * over 42 years, the other two with worked values around the clock changes.
 */
#include "model/time/great_britain_clock.hpp"

#include <gtest/gtest.h>

#include <ctime>

#include "tests/support/london_time_zone.hpp"

namespace tarnwick {
namespace {

using namespace std::chrono;

// The C library's Europe/London zone data as the reference, hour by hour and around every change.
TEST(GreatBritainClock, AgreesWithTheLondonZoneDataFrom1996To2037) {
    const sys_seconds first{sys_days{year{1996} / 1 / 1}};
    const sys_seconds last{sys_days{year{2037} / 12 / 31}};
    int checked = 0;
    for (sys_seconds t = first; t < last; t += minutes{30}) {
        const std::time_t c = static_cast<std::time_t>(t.time_since_epoch().count());
        std::tm fields{};
        // localtime_r converts in the time zone of the process, so the comparison holds only while
        // that zone is London.
        ASSERT_NE(localtime_r(&c, &fields), nullptr);
        ASSERT_EQ(GreatBritainOffset(t).count(), fields.tm_gmtoff)
            << "at " << c << " seconds after 1970 (UTC)";
        ++checked;
    }
    // The 15,340 days at 48 steps each make 736,320 comparisons; the bound catches a loop that
    // ended early or never ran.
    EXPECT_GT(checked, 700'000);
}

TEST(GreatBritainClock, MidnightOfASettlementDateInUtc) {
    struct Case {
        sys_days day;
        sys_seconds midnight;
    };
    // On 1 May the clock is an hour ahead, so the day starts at 23:00 UTC on 30 April. A change
    // day still starts under the old offset: 31 March at 00:00 UTC, 27 October at 23:00 UTC the
    // day before.
    const Case cases[] = {
        {sys_days{2024y / May / 1}, sys_days{2024y / April / 30} + 23h},
        {sys_days{2024y / January / 15}, sys_days{2024y / January / 15} + 0h},
        // Clock-change days: the spring day is 23 hours long, the autumn day 25.
        {sys_days{2024y / March / 31}, sys_days{2024y / March / 31} + 0h},
        {sys_days{2024y / April / 1}, sys_days{2024y / March / 31} + 23h},
        {sys_days{2024y / October / 27}, sys_days{2024y / October / 26} + 23h},
        {sys_days{2024y / October / 28}, sys_days{2024y / October / 28} + 0h},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GreatBritainMidnight(c.day), c.midnight) << c.day.time_since_epoch().count();
    }
    EXPECT_EQ(GreatBritainMidnight(sys_days{2024y / April / 1}) -
                  GreatBritainMidnight(sys_days{2024y / March / 31}),
              23h);
    EXPECT_EQ(GreatBritainMidnight(sys_days{2024y / October / 28}) -
                  GreatBritainMidnight(sys_days{2024y / October / 27}),
              25h);
}

TEST(GreatBritainClock, ReadsTheWallClock) {
    EXPECT_EQ(GreatBritainClock(sys_days{2024y / May / 1} + 11h),
              local_days{2024y / May / 1} + 12h);
    EXPECT_EQ(GreatBritainClock(sys_days{2024y / January / 15} + 11h),
              local_days{2024y / January / 15} + 11h);
}

}  // namespace
}  // namespace tarnwick
