#include "app/relative_day.hpp"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

using namespace std::chrono;

sys_seconds Utc(year_month_day day, hours hour, minutes minute) {
    return sys_days{day} + hour + minute;
}

TEST(RelativeDay, TodayAndYesterdayAreDaysOfTheGreatBritainClock) {
    struct Case {
        sys_seconds now;
        const char* word;
        year_month_day expected;
    };
    const Case cases[] = {
        // Summer: the Great Britain day starts at 23:00 UTC of the day before.
        {Utc(2024y / May / 1, 23h, 30min), "today", 2024y / May / 2},
        {Utc(2024y / May / 1, 23h, 30min), "yesterday", 2024y / May / 1},
        {Utc(2024y / May / 1, 22h, 59min), "today", 2024y / May / 1},
        // Winter: the clock reads UTC.
        {Utc(2024y / January / 15, 23h, 30min), "today", 2024y / January / 15},
        {Utc(2024y / January / 1, 0h, 10min), "yesterday", 2023y / December / 31},
        // The night the clocks go back: 00:30 UTC is 01:30 BST of 27 October.
        {Utc(2024y / October / 27, 0h, 30min), "today", 2024y / October / 27},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RelativeDay(c.word, c.now), sys_days{c.expected})
            << c.word << " at " << c.now.time_since_epoch().count();
    }
}

TEST(RelativeDay, OtherWordsNameNoDay) {
    const sys_seconds now = Utc(2024y / May / 1, 12h, 0min);
    for (const char* word : {"", "Today", "tomorrow", "2024-05-01", "yesterday "}) {
        EXPECT_EQ(RelativeDay(word, now), std::nullopt) << word;
    }
}

}  // namespace
}  // namespace tarnwick
