/*
 * Turns an Instant into text as its own zone shows it. Each formatter first breaks the instant
 * into calendar and clock fields, then copies a slice of one 19-character template. Years outside
 * 0 to 9999 do not fit that template, so the layouts with a date hand them to fmt, which lets the
 * year grow wider.
 */
#include "model/time/instant.hpp"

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
    // Rounds down, not towards zero, so the time of day stays between 0 and 86,399 seconds before
    // 1970 too: -1 second gives 31 December 1969, 23:59:59.
    const local_days day = floor<days>(local);
    const year_month_day date{day};
    const hh_mm_ss<seconds> time{local - day};
    return WallClock{
        int(date.year()),           unsigned(date.month()),       unsigned(date.day()),
        long(time.hours().count()), long(time.minutes().count()), long(time.seconds().count())};
}

// Writes `value` as `width` digits, zero-padded, ending before `end`.
void PutDigits(char* end, long value, int width) {
    // Fills from the last digit backwards and drops digits beyond the width: 12345 at width 4
    // leaves 2345.
    for (int i = 0; i < width; ++i) {
        *--end = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

// `length` characters from `first` of "2021-03-04 05:06:07", written by hand: a time value is
// printed for every one stored, and a formatting call costs many times more.
std::string Printed(const WallClock& c, std::size_t first, std::size_t length) {
    char text[] = "0000-00-00 00:00:00";
    // Each offset is one past the end of its field, so the separators stay as they are.
    PutDigits(text + 4, c.year, 4);
    PutDigits(text + 7, c.month, 2);
    PutDigits(text + 10, c.day, 2);
    PutDigits(text + 13, c.hour, 2);
    PutDigits(text + 16, c.minute, 2);
    PutDigits(text + 19, c.second, 2);
    return std::string(text + first, length);
}

bool FitsFourDigits(int year) {
    return year >= 0 && year <= 9999;
}

}  // namespace

std::string FormatDateTime(const Instant& instant) {
    const WallClock c = ReadWallClock(instant);
    if (FitsFourDigits(c.year)) {
        return Printed(c, 0, 19);
    }
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", c.year, c.month, c.day, c.hour,
                       c.minute, c.second);
}

std::string FormatDateTimeWithoutSeconds(const Instant& instant) {
    const WallClock c = ReadWallClock(instant);
    if (FitsFourDigits(c.year)) {
        return Printed(c, 0, 16);
    }
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", c.year, c.month, c.day, c.hour, c.minute);
}

std::string FormatDate(const Instant& instant) {
    const WallClock c = ReadWallClock(instant);
    if (FitsFourDigits(c.year)) {
        return Printed(c, 0, 10);
    }
    return fmt::format("{:04}-{:02}-{:02}", c.year, c.month, c.day);
}

std::string FormatClockTime(const Instant& instant) {
    const WallClock c = ReadWallClock(instant);
    // Needs no check of the year: the slice starts at character 11, after the date.
    return Printed(c, 11, 8);
}

}  // namespace tarnwick
