/*
 * Parses text against layouts that are held as data: each is a list of parts, and two readers walk
 * that list. ParseLayout tries the quick ReadFixedWidth first and, if that refuses, starts again
 * with ReadPartByPart, which accepts the looser forms and words the errors. Both fill a Fields,
 * whose date is then checked against the calendar before PlaceInZone turns the reading into an
 * Instant. A new part needs a case in both readers and in the naming functions.
 */
#include "model/time/layouts.hpp"

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <span>

#include "platform/quote_for_message.hpp"
#include "platform/tz/local_zone.hpp"

namespace tarnwick {
namespace {

enum class Part { year, month, day, hour, minute, second, dash, colon, spaces, zone };

struct Layout {
    std::string_view shown;
    std::span<const Part> parts;
    // Chosen per layout, so that two layouts with the same parts can word their errors
    // differently.
    std::string_view (*part_name)(Part);  // how messages name a part of the layout
};

using enum Part;
constexpr Part kDateParts[] = {year, dash, month, dash, day};
constexpr Part kClockParts[] = {hour, colon, minute, colon, second};
constexpr Part kDateTimeParts[] = {year, dash,  month,  dash,  day,   spaces,
                                   hour, colon, minute, colon, second};
constexpr Part kWithoutSecondsParts[] = {year, dash, month, dash, day, spaces, hour, colon, minute};
// A colon, not a space, stands between the seconds and the zone.
constexpr Part kZonedParts[] = {year,  dash,   month, dash,   day,   spaces, hour,
                                colon, minute, colon, second, colon, zone};

// Declared ahead because the layouts below store pointers to both functions.
std::string_view PartName(Part part);
std::string_view ReferencePartName(Part part);

constexpr Layout kDate{"YYYY-MM-DD", kDateParts, PartName};
// fixed text: a command-line date's errors quote the reference date, as users know them
constexpr Layout kCommandLineDate{"2006-01-02", kDateParts, ReferencePartName};
constexpr Layout kClock{"hh:mm:ss", kClockParts, PartName};
constexpr Layout kDateTime{"YYYY-MM-DD hh:mm:ss", kDateTimeParts, PartName};
constexpr Layout kWithoutSeconds{"YYYY-MM-DD hh:mm", kWithoutSecondsParts, PartName};
constexpr Layout kZoned{"YYYY-MM-DD hh:mm:ss:ZONE", kZonedParts, PartName};

// A part as the reference date 2006-01-02 15:04:05 MST shows it.
std::string_view ReferencePartName(Part part) {
    switch (part) {
        case year:
            return "2006";
        case month:
            return "01";
        case day:
            return "02";
        case hour:
            return "15";
        case minute:
            return "04";
        case second:
            return "05";
        case zone:
            return "MST";
        default:
            // Separators read the same in both styles, so PartName supplies them.
            return PartName(part);
    }
}

std::string_view PartName(Part part) {
    switch (part) {
        case year:
            return "YYYY";
        case month:
            return "MM";
        case day:
            return "DD";
        case hour:
            return "hh";
        case minute:
            return "mm";
        case second:
            return "ss";
        case dash:
            return "-";
        case colon:
            return ":";
        case spaces:
            return " ";
        case zone:
            return "ZONE";
    }
    return "?";
}

// What the text said, field by field; unread fields keep 1 January of year 0, midnight.
struct Fields {
    int year = 0;
    // Month and day start at 1 because 0 would fail the calendar check in ParseLayout, and a
    // clock-only text sets neither.
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::int32_t nanoseconds = 0;
    // A view into the parsed text, valid only as long as that text; PlaceInZone copies the name
    // into the instant.
    std::string_view zone;
};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsUpper(char c) {
    return c >= 'A' && c <= 'Z';
}

// Exactly `count` digits.
std::optional<int> TakeDigits(std::string_view& rest, std::size_t count) {
    if (rest.size() < count) {
        return std::nullopt;
    }
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!IsDigit(rest[i])) {
            return std::nullopt;
        }
        value = value * 10 + (rest[i] - '0');
    }
    // The digits are removed only once all of them have been read, so a failed call leaves `rest`
    // where it was and the error can quote it.
    rest.remove_prefix(count);
    return value;
}

std::optional<int> TakeOneOrTwoDigits(std::string_view& rest) {
    // The second character decides the width: "5:06" takes one digit, "15:06" two. TakeDigits
    // still checks the first character and refuses an empty text.
    return rest.size() >= 2 && IsDigit(rest[1]) ? TakeDigits(rest, 2) : TakeDigits(rest, 1);
}

// ".250" after the seconds: any number of digits, the first nine of which count.
std::int32_t TakeFraction(std::string_view& rest) {
    // A point without a digit after it is left in place, so the caller then fails on it as extra
    // text or as a mismatch.
    if (rest.size() < 2 || rest[0] != '.' || !IsDigit(rest[1])) {
        return 0;
    }
    rest.remove_prefix(1);
    std::int32_t nanoseconds = 0;
    // The value of the first decimal place in nanoseconds: ".25" adds 2 * 100,000,000 and 5 *
    // 10,000,000, giving 250,000,000. After nine digits the scale is 0, so further digits are
    // consumed but add nothing; the fraction is cut, not rounded.
    int scale = 100'000'000;
    while (!rest.empty() && IsDigit(rest[0])) {
        nanoseconds += (rest[0] - '0') * scale;
        scale /= 10;
        rest.remove_prefix(1);
    }
    return nanoseconds;
}

// The length of a "+1" or "-11" hour offset, 0 to 23, at the start of `text`; 0 if none.
std::size_t SignedHourLength(std::string_view text) {
    if (text.empty() || (text[0] != '+' && text[0] != '-')) {
        return 0;
    }
    std::string_view digits = text.substr(1);
    const std::optional<int> hours = TakeOneOrTwoDigits(digits);
    // An hour above 23 counts as no offset: of "GMT+24" only "GMT" is taken as the zone, and "+24"
    // is reported as extra text.
    if (!hours || *hours > 23) {
        return 0;
    }
    // What was taken from `digits` plus the sign: 2 for "+1", 3 for "+11".
    return text.size() - digits.size();
}

// The length of the zone abbreviation at the start of `text`; 0 if there is none.
std::size_t ZoneLength(std::string_view text) {
    // Comes before the general scan, which stops at capitals and would leave a signed offset
    // behind.
    if (text.starts_with("GMT")) {
        return 3 + SignedHourLength(text.substr(3));
    }
    std::size_t upper = 0;
    // Counts up to six, one more than the longest name allowed, so that a run of six or more
    // capitals is refused instead of being cut to five.
    while (upper < text.size() && upper < 6 && IsUpper(text[upper])) {
        ++upper;
    }
    // "CET" passes on its length and "CEST" on its final T; "ABCD" gives 0.
    if (upper == 3 || ((upper == 4 || upper == 5) && text[upper - 1] == 'T')) {
        return upper;
    }
    return 0;
}

int GmtOffsetSeconds(std::string_view zone_name) {
    // A sign and a digit make at least five characters, so plain "GMT" and other names give 0.
    // "GMT-3" gives -10,800.
    if (!zone_name.starts_with("GMT") || zone_name.size() < 5) {
        return 0;
    }
    std::string_view digits = zone_name.substr(4);
    const int hours = TakeOneOrTwoDigits(digits).value_or(0);
    return (zone_name[3] == '-' ? -hours : hours) * 3600;
}

// A mismatch means the text has the wrong shape; out_of_range means the digits were read but their
// value is not allowed. ReadPartByPart words the two differently.
enum class Outcome { matched, mismatch, out_of_range };

Outcome CheckRange(std::optional<int> value, int low, int high, int& field) {
    if (!value) {
        return Outcome::mismatch;
    }
    // Stored even when out of range; the caller must then discard the fields, as ParseLayout does
    // by returning the error.
    field = *value;
    return *value < low || *value > high ? Outcome::out_of_range : Outcome::matched;
}

Outcome TakeLiteral(std::string_view& rest, char c) {
    if (rest.empty() || rest[0] != c) {
        return Outcome::mismatch;
    }
    rest.remove_prefix(1);
    return Outcome::matched;
}

Outcome TakePart(Part part, std::string_view& rest, Fields& fields) {
    switch (part) {
        case year:
            return CheckRange(TakeDigits(rest, 4), 0, 9999, fields.year);
        case month:
            return CheckRange(TakeDigits(rest, 2), 1, 12, fields.month);
        case day:
            // Allows 31 in every month; ParseLayout rejects dates such as 30 February later, once
            // year and month are known.
            return CheckRange(TakeDigits(rest, 2), 1, 31, fields.day);
        case hour:
            return CheckRange(TakeOneOrTwoDigits(rest), 0, 23, fields.hour);
        case minute:
            return CheckRange(TakeDigits(rest, 2), 0, 59, fields.minute);
        case second: {
            // The limit of 59 also refuses a leap second written as 60.
            const Outcome outcome = CheckRange(TakeDigits(rest, 2), 0, 59, fields.second);
            if (outcome == Outcome::matched) {
                fields.nanoseconds = TakeFraction(rest);
            }
            return outcome;
        }
        case dash:
            return TakeLiteral(rest, '-');
        case colon:
            return TakeLiteral(rest, ':');
        case spaces: {
            if (rest.empty() || rest[0] != ' ') {
                return Outcome::mismatch;
            }
            // With nothing but spaces left, the search finds no other character and all of them
            // are taken; the next part then fails on an empty text.
            rest.remove_prefix(rest.find_first_not_of(' ') == std::string_view::npos
                                   ? rest.size()
                                   : rest.find_first_not_of(' '));
            return Outcome::matched;
        }
        case zone: {
            const std::size_t length = ZoneLength(rest);
            if (length == 0) {
                return Outcome::mismatch;
            }
            fields.zone = rest.substr(0, length);
            rest.remove_prefix(length);
            return Outcome::matched;
        }
    }
    return Outcome::mismatch;
}

std::string_view RangeName(Part part) {
    switch (part) {
        case month:
            return "month";
        case day:
            return "day";
        case hour:
            return "hour";
        case minute:
            return "minute";
        case second:
            return "second";
        default:
            // Covers the year, which cannot go out of range here: four digits are 0 to 9999.
            return "year";
    }
}

// Places the wall-clock reading in its zone: UTC when there is none or it is "UTC".
Instant PlaceInZone(std::chrono::sys_seconds clock_as_utc, const Fields& fields) {
    Instant instant;
    instant.nanoseconds = fields.nanoseconds;
    instant.seconds = clock_as_utc;
    // A new Instant already has offset 0 and the name "UTC", so only the seconds and the fraction
    // need setting.
    if (fields.zone.empty() || fields.zone == "UTC") {
        return instant;
    }
    if (const std::optional<int> offset = LocalOffsetOfAbbreviation(fields.zone, clock_as_utc)) {
        // The reading was counted as if it were UTC, so the offset comes off: 12:00 at an offset
        // of 3,600 seconds is 11:00 UTC.
        instant.seconds = clock_as_utc - std::chrono::seconds{*offset};
        // Read again at the resulting instant, so that it is shown with the offset in force then,
        // even where that differs from the one the abbreviation stands for.
        instant.offset_seconds = ReadLocalZone(instant.seconds).offset_seconds;
        instant.zone_name = ZoneName("Local");
        return instant;
    }
    // For names the local zone does not use. One without an hour offset gives 0 and leaves the
    // clock unchanged.
    const int offset = GmtOffsetSeconds(fields.zone);
    instant.seconds = clock_as_utc - std::chrono::seconds{offset};
    instant.offset_seconds = offset;
    instant.zone_name = ZoneName(fields.zone);
    return instant;
}

// Reads the text part by part; the error says where it stopped matching the layout.
Status ReadPartByPart(std::string_view text, const Layout& layout, Fields& fields) {
    std::string_view rest = text;
    for (Part part : layout.parts) {
        const std::string_view before = rest;
        switch (TakePart(part, rest, fields)) {
            case Outcome::matched:
                break;
            case Outcome::mismatch:
                // Quotes the text from the start of the failing part: "2021-3-1" read as a date
                // fails at the month and quotes "3-1".
                return Error(fmt::format("parsing time {} as \"{}\": cannot parse {} as \"{}\"",
                                         QuoteForMessage(text), layout.shown,
                                         QuoteForMessage(before), layout.part_name(part)));
            case Outcome::out_of_range:
                return Error(fmt::format("parsing time {}: {} out of range", QuoteForMessage(text),
                                         RangeName(part)));
        }
    }
    // The whole text must be used up, so characters after the last part are an error.
    if (!rest.empty()) {
        return Error(fmt::format("parsing time {}: extra text: {}", QuoteForMessage(text),
                                 QuoteForMessage(rest)));
    }
    return kOk;
}

// The text as data mostly writes it, read in one pass: every number at its full width and in
// range, one space, no fraction, no zone. Anything else is left to ReadPartByPart, which also
// words the errors; what both read, they read alike.
bool ReadFixedWidth(std::string_view text, const Layout& layout, Fields& fields) {
    std::size_t at = 0;
    const auto number = [&](std::size_t width, int low, int high, int& field) {
        // `at` never passes the end of the text, so this subtraction cannot wrap around.
        if (text.size() - at < width) {
            return false;
        }
        int value = 0;
        for (const char c : text.substr(at, width)) {
            if (!IsDigit(c)) {
                return false;
            }
            value = value * 10 + (c - '0');
        }
        at += width;
        field = value;
        return value >= low && value <= high;
    };
    // Steps forward even when the character differs, which does no harm because the reader gives
    // up at the first part that fails.
    const auto literal = [&](char c) { return at < text.size() && text[at++] == c; };
    for (Part part : layout.parts) {
        bool matched = false;
        switch (part) {
            case year:
                matched = number(4, 0, 9999, fields.year);
                break;
            case month:
                matched = number(2, 1, 12, fields.month);
                break;
            case day:
                matched = number(2, 1, 31, fields.day);
                break;
            case hour:
                matched = number(2, 0, 23, fields.hour);
                break;
            case minute:
                matched = number(2, 0, 59, fields.minute);
                break;
            case second:
                matched = number(2, 0, 59, fields.second);
                break;
            case dash:
                matched = literal('-');
                break;
            case colon:
                matched = literal(':');
                break;
            case spaces:
                // Takes one space only; a second one makes the hour fail, and ReadPartByPart reads
                // the text instead.
                matched = literal(' ');
                break;
            case zone:
                // Leaves `matched` false, so a layout with a zone is always finished by
                // ReadPartByPart.
                break;
        }
        if (!matched) {
            return false;
        }
    }
    // Leftover characters, such as a fraction, also send the text to the other reader.
    return at == text.size();
}

Result<Instant> ParseLayout(std::string_view text, const Layout& layout) {
    Fields fields;
    if (!ReadFixedWidth(text, layout, fields)) {
        // The quick reader may have filled some fields before it gave up; the second reader must
        // start from the defaults.
        fields = Fields{};
        if (Status read = ReadPartByPart(text, layout, fields); !read) {
            return read.error();
        }
    }
    using namespace std::chrono;
    // The std::chrono names are spelled out because plain year, month and day mean the Part
    // enumerators here.
    const year_month_day date{std::chrono::year{fields.year},
                              std::chrono::month{static_cast<unsigned>(fields.month)},
                              std::chrono::day{static_cast<unsigned>(fields.day)}};
    // Catches days the month does not have: "2021-02-29" fails, "2024-02-29" passes.
    if (!date.ok()) {
        return Error(fmt::format("parsing time {}: day out of range", QuoteForMessage(text)));
    }
    const sys_seconds clock_as_utc =
        sys_days{date} + hours{fields.hour} + minutes{fields.minute} + seconds{fields.second};
    return PlaceInZone(clock_as_utc, fields);
}

}  // namespace

Result<Instant> ParseTimestamp(std::string_view text) {
    return ParseLayout(text, kZoned);
}

Result<Instant> ParseTimestampWithoutTimeZone(std::string_view text) {
    return ParseLayout(text, kDateTime);
}

Result<Instant> ParseTimestampWithoutSeconds(std::string_view text) {
    return ParseLayout(text, kWithoutSeconds);
}

Result<Instant> ParseDate(std::string_view text) {
    return ParseLayout(text, kDate);
}

Result<Instant> ParseCommandLineDate(std::string_view text) {
    // Shares its parts with ParseDate, so both accept the same texts and differ only in their
    // messages.
    return ParseLayout(text, kCommandLineDate);
}

Result<Instant> ParseClockTime(std::string_view text) {
    return ParseLayout(text, kClock);
}

}  // namespace tarnwick
