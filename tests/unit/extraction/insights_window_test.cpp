/*
 * Checks how dates become UTC windows and how windows are split. GreatBritainDays gives the span
 * from the start of the first date to the end of the last on the local clock, SplitWindow cuts
 * such a span into parts no longer than a limit, and InsightsTimeText writes an instant. Fixed
 * examples come first, then a sweep over seven years.
 */
#include "extraction/insights_window.hpp"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

using namespace std::chrono;

// The hour counts from midnight UTC, not local midnight: 1 May starts at At(30 April, 23h).
sys_seconds At(sys_days day, hours hour) {
    return sys_seconds{day} + hour;
}

TEST(InsightsWindow, ADateIsItsDayOnTheGreatBritainClock) {
    struct Case {
        sys_days first;
        sys_days last;
        InsightsWindow window;
    };
    const Case cases[] = {
        {sys_days{2024y / January / 15},
         sys_days{2024y / January / 15},
         {At(sys_days{2024y / January / 15}, 0h), At(sys_days{2024y / January / 16}, 0h)}},
        {sys_days{2024y / May / 1},
         sys_days{2024y / May / 1},
         {At(sys_days{2024y / April / 30}, 23h), At(sys_days{2024y / May / 1}, 23h)}},
        // 23 hours in spring, 25 in autumn.
        {sys_days{2024y / March / 31},
         sys_days{2024y / March / 31},
         {At(sys_days{2024y / March / 31}, 0h), At(sys_days{2024y / March / 31}, 23h)}},
        {sys_days{2024y / October / 27},
         sys_days{2024y / October / 27},
         {At(sys_days{2024y / October / 26}, 23h), At(sys_days{2024y / October / 28}, 0h)}},
        // A date and the next.
        {sys_days{2024y / October / 26},
         sys_days{2024y / October / 27},
         {At(sys_days{2024y / October / 25}, 23h), At(sys_days{2024y / October / 28}, 0h)}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GreatBritainDays(c.first, c.last), c.window) << InsightsTimeText(c.window.from);
    }
}

TEST(InsightsWindow, ALongerWindowIsSplitIntoConsecutiveParts) {
    const sys_days day{2024y / October / 27};
    const InsightsWindow autumn = GreatBritainDays(day, day);
    EXPECT_EQ(SplitWindow(autumn, 24h),
              (std::vector<InsightsWindow>{{At(day - days{1}, 23h), At(day, 23h)},
                                           {At(day, 23h), At(day + days{1}, 0h)}}));
    // Full parts come first and the last takes the remainder: 25 hours give 10 + 10 + 5.
    EXPECT_EQ(SplitWindow(autumn, 10h),
              (std::vector<InsightsWindow>{{At(day - days{1}, 23h), At(day, 9h)},
                                           {At(day, 9h), At(day, 19h)},
                                           {At(day, 19h), At(day + days{1}, 0h)}}));
    // A window exactly as long as the limit stays whole, as does one without a limit.
    EXPECT_EQ(SplitWindow(autumn, 25h), std::vector<InsightsWindow>{autumn});
    EXPECT_EQ(SplitWindow(autumn, std::nullopt), std::vector<InsightsWindow>{autumn});
}

TEST(InsightsWindow, EveryDateOfSevenYearsIsCoveredOnceWithinTheLimit) {
    // A week never splits a date, 24 hours split only the 25-hour dates, and 5 hours split them
    // all: 23 hours end in a part of 3, and 25 divide evenly, which must leave no empty part.
    for (const hours limit : {24h, 7 * 24h, 5h}) {
        for (sys_days day{2020y / January / 1}; day < sys_days{2027y / January / 1};
             day += days{1}) {
            const InsightsWindow whole = GreatBritainDays(day, day);
            const std::vector<InsightsWindow> parts = SplitWindow(whole, limit);
            // front() and back() need at least one part.
            ASSERT_FALSE(parts.empty());
            EXPECT_EQ(parts.front().from, whole.from);
            EXPECT_EQ(parts.back().to, whole.to);
            for (std::size_t i = 0; i < parts.size(); ++i) {
                EXPECT_LT(parts[i].from, parts[i].to);
                EXPECT_LE(parts[i].to - parts[i].from, limit) << InsightsTimeText(parts[i].from);
                if (i > 0) {
                    // Together with the checks of both ends, this leaves no gap and no overlap
                    // between parts.
                    EXPECT_EQ(parts[i].from, parts[i - 1].to);
                }
            }
        }
    }
}

TEST(InsightsWindow, InstantsAreWrittenInUtc) {
    EXPECT_EQ(InsightsTimeText(At(sys_days{2024y / April / 30}, 23h)), "2024-04-30T23:00:00Z");
    // The 61 seconds carry into the minutes, and single digits are padded with a zero.
    EXPECT_EQ(InsightsTimeText(At(sys_days{2024y / January / 5}, 0h) + 61s),
              "2024-01-05T00:01:01Z");
}

}  // namespace
}  // namespace tarnwick
