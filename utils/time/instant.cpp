/*
 * Prints an Instant in four fixed layouts. Each formatter takes its fields from ReadWallClock,
 * which splits the instant's local seconds, so the digits are local ones and no zone is printed.
 */
#include "utils/time/instant.hpp"

#include <fmt/format.h>

namespace tarnwick {
namespace {

struct WallClock {
    int year;
    unsigned month;
    unsigned day;
    long hour;
    long minute;
    long second;
};

WallClock ReadWallClock(const Instant& instant) {
    using namespace std::chrono;
    const local_seconds local = instant.LocalSeconds();
    // Rounding down keeps the time of day non-negative before 1970: local second -1 gives day -1
    // and 23:59:59, where truncation would give day 0 and -1 second.
    const local_days day = floor<days>(local);
    const year_month_day date{day};
    const hh_mm_ss<seconds> time{local - day};
    return WallClock{
        int(date.year()),           unsigned(date.month()),       unsigned(date.day()),
        long(time.hours().count()), long(time.minutes().count()), long(time.seconds().count())};
}

}  // namespace

std::string FormatDateTime(const Instant& instant) {
    const WallClock c = ReadWallClock(instant);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", c.year, c.month, c.day, c.hour,
                       c.minute, c.second);
}

std::string FormatDateTimeWithoutSeconds(const Instant& instant) {
    const WallClock c = ReadWallClock(instant);
    // Seconds are dropped without rounding, so 05:06:59 gives 05:06.
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", c.year, c.month, c.day, c.hour, c.minute);
}

std::string FormatDate(const Instant& instant) {
    const WallClock c = ReadWallClock(instant);
    return fmt::format("{:04}-{:02}-{:02}", c.year, c.month, c.day);
}

std::string FormatClockTime(const Instant& instant) {
    const WallClock c = ReadWallClock(instant);
    return fmt::format("{:02}:{:02}:{:02}", c.hour, c.minute, c.second);
}

}  // namespace tarnwick
