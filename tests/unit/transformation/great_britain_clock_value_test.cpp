/*
 * Checks that the value made directly from an instant equals the value a member reads from text.
 * Written turns the instant into the text a given kind expects, StoreMemberText parses it, and the
 * result is compared with what GreatBritainClockValue returns for the same instant and kind.
 */
#include "transformation/great_britain_clock_value.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "model/member_value.hpp"
#include "model/time/date_text.hpp"
#include "model/time/great_britain_clock.hpp"

namespace tarnwick {
namespace {

using namespace std::chrono;

// The reading written in the member's own form, as the legacy API sent it.
std::string Written(sys_seconds instant, ValueKind kind) {
    const local_seconds clock = GreatBritainClock(instant);
    // The day is cut from the local clock and not from UTC: 23:00 UTC on 30 April is 00:00 on 1
    // May, so the date written is 1 May.
    const local_days day = floor<days>(clock);
    const hh_mm_ss time{clock - day};
    const std::string date = DateText(year_month_day{day});
    const std::string hh = fmt::format("{:02}", time.hours().count());
    const std::string mm = fmt::format("{:02}", time.minutes().count());
    const std::string ss = fmt::format("{:02}", time.seconds().count());
    switch (kind) {
        case ValueKind::elexon_date:
            return date;
        case ValueKind::elexon_clock_time:
            return hh + ":" + mm + ":" + ss;
        // Drops the seconds without rounding: 13:30:15 is written as 13:30.
        case ValueKind::elexon_time_without_seconds:
            return date + " " + hh + ":" + mm;
        default:
            return date + " " + hh + ":" + mm + ":" + ss;
    }
}

TEST(GreatBritainClockValue, HoldsWhatTheMemberReadsFromTheWrittenReading) {
    // The third and fourth instants are an hour apart but write the same 01:30, so their values
    // must be equal too.
    const sys_seconds instants[] = {
        sys_days{2024y / 5 / 1} + 12h + 30min + 15s,   // summer time
        sys_days{2024y / 1 / 15} + 23h + 59min + 59s,  // winter, the last second of a day
        sys_days{2024y / 10 / 27} + 0h + 30min,        // the first 01:30 of the repeated hour
        sys_days{2024y / 10 / 27} + 1h + 30min,        // the second 01:30
        sys_days{2024y / 3 / 31} + 1h,                 // the first instant of summer time
        sys_days{2024y / 4 / 30} + 23h,                // midnight starting 1 May in summer
    };
    const ValueKind kinds[] = {ValueKind::elexon_time, ValueKind::elexon_time_without_seconds,
                               ValueKind::elexon_date, ValueKind::elexon_clock_time};
    for (sys_seconds instant : instants) {
        for (ValueKind kind : kinds) {
            const Member member{"m", "m", "m", kind, false};
            FieldValue read;
            ASSERT_TRUE(StoreMemberText(member, Written(instant, kind), read).ok());
            const std::optional<FieldValue> held = GreatBritainClockValue(instant, kind);
            // Stops before an empty optional is dereferenced; kinds that hold no clock value give
            // one, as the next test shows.
            ASSERT_TRUE(held.has_value());
            EXPECT_TRUE(*held == read) << Written(instant, kind) << " as " << DescribeKind(kind);
        }
    }
}

TEST(GreatBritainClockValue, IsEmptyForMembersOfOtherKinds) {
    EXPECT_FALSE(GreatBritainClockValue(sys_days{2024y / 5 / 1}, ValueKind::text).has_value());
    EXPECT_FALSE(GreatBritainClockValue(sys_days{2024y / 5 / 1}, ValueKind::int64).has_value());
}

}  // namespace
}  // namespace tarnwick
