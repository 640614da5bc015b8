/*
 * Checks the functions that parse one fixed time layout each into an Instant. Accepts and Rejects
 * build the rows of one table, and a single loop calls the function of each row through its
 * pointer. An accepted text is checked by its wall clock, zone name, offset and UTC reading, a
 * refused one by a part of its error. The fraction, the zero instant and the escaping in errors
 * have tests of their own, because the table's formatted texts do not show them.
 */
#include "model/time/layouts.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "tests/support/zero_instant.hpp"

namespace tarnwick {
namespace {

using ParseFunction = Result<Instant> (*)(std::string_view);

// A text, and either the instant it gives (wall clock in its own zone, the zone's name and
// offset, and the UTC reading) or a part of the parse error.
struct LayoutCase {
    const char* function_name;
    // A plain function pointer, so functions for different layouts can share one table.
    ParseFunction parse;
    std::string_view text;
    std::string_view wall_clock;  // empty when the text must be rejected
    // The defaults describe a text read as UTC, so rows without a zone need only the text and its
    // wall clock.
    std::string_view zone_name = "UTC";
    int offset_seconds = 0;
    std::string_view utc = "";  // defaults to the wall clock
    std::string_view error = "";
};

// Expands to two arguments, the function's name as text and its address, and so fills the first
// two parameters of Accepts or Rejects. The name in a failure message thus cannot differ from the
// function that was called.
#define FN(f) #f, &f

// Leave `utc` out only where the offset is zero; the loop then expects the UTC reading to equal
// the wall clock.
LayoutCase Accepts(const char* name, ParseFunction parse, std::string_view text,
                   std::string_view wall_clock, std::string_view zone_name = "UTC",
                   int offset_seconds = 0, std::string_view utc = "") {
    return LayoutCase{name, parse, text, wall_clock, zone_name, offset_seconds, utc, ""};
}

// The empty wall clock is what tells the loop that the text must be refused.
LayoutCase Rejects(const char* name, ParseFunction parse, std::string_view text,
                   std::string_view error) {
    return LayoutCase{name, parse, text, "", "", 0, "", error};
}

std::string UtcReading(const Instant& instant) {
    // An Instant holds its seconds in UTC and its offset apart, and the formatter applies the
    // offset. With the offset of a copy set to zero, the same formatter prints UTC: 05:06:07 at
    // offset 3600 becomes 04:06:07.
    Instant utc = instant;
    utc.offset_seconds = 0;
    return FormatDateTime(utc);
}

// The two error forms tell how far parsing came. "cannot parse" quotes the rest of the text and
// the layout element it failed on; "extra text" means the layout was complete and something was
// left over, such as a lone dot after the seconds. In zones, GMT is matched first: GMTX leaves "X"
// and GMT+24 leaves "+24" as extra text, while BSTX is refused as a whole. A named offset is in
// hours: GMT-11 is -39600 seconds, so 05:06:07 there is 16:06:07 UTC. Going back past year 0
// prints a negative year.
const LayoutCase kCases[] = {
    // Date-time: one-digit hour, runs of spaces, a kept fraction.
    Accepts(FN(ParseTimestampWithoutTimeZone), "2021-03-04 05:06:07", "2021-03-04 05:06:07"),
    Accepts(FN(ParseTimestampWithoutTimeZone), "2021-03-04 5:06:07", "2021-03-04 05:06:07"),
    Accepts(FN(ParseTimestampWithoutTimeZone), "2021-03-04   05:06:07", "2021-03-04 05:06:07"),
    Accepts(FN(ParseTimestampWithoutTimeZone), "2021-03-04 05:06:07.250", "2021-03-04 05:06:07"),
    Accepts(FN(ParseTimestampWithoutTimeZone), "0000-01-01 00:00:00", "0000-01-01 00:00:00"),
    Accepts(FN(ParseTimestampWithoutTimeZone), "9999-12-31 23:59:59", "9999-12-31 23:59:59"),
    Accepts(FN(ParseTimestampWithoutTimeZone), "2020-02-29 00:00:00", "2020-02-29 00:00:00"),
    Rejects(FN(ParseTimestampWithoutTimeZone), "2021-02-29 00:00:00", "day out of range"),
    Rejects(FN(ParseTimestampWithoutTimeZone), "2021-13-04 05:06:07", "month out of range"),
    Rejects(FN(ParseTimestampWithoutTimeZone), "2021-00-04 05:06:07", "month out of range"),
    Rejects(FN(ParseTimestampWithoutTimeZone), "2021-03-00 05:06:07", "day out of range"),
    Rejects(FN(ParseTimestampWithoutTimeZone), "2021-03-04 24:00:00", "hour out of range"),
    Rejects(FN(ParseTimestampWithoutTimeZone), "2021-03-04 05:60:00", "minute out of range"),
    Rejects(FN(ParseTimestampWithoutTimeZone), "2021-03-04 05:06:60", "second out of range"),
    Rejects(FN(ParseTimestampWithoutTimeZone), "2021-03-04T05:06:07",
            R"(cannot parse "T05:06:07" as " ")"),
    Rejects(FN(ParseTimestampWithoutTimeZone), "2021-3-04 05:06:07",
            R"(cannot parse "3-04 05:06:07" as "MM")"),
    Rejects(FN(ParseTimestampWithoutTimeZone), "2021-03-04 05:6:07",
            R"(cannot parse "6:07" as "mm")"),
    Rejects(FN(ParseTimestampWithoutTimeZone), "2021-03-04 005:06:07", "cannot parse"),
    Rejects(FN(ParseTimestampWithoutTimeZone), " 2021-03-04 05:06:07", "cannot parse"),
    Rejects(FN(ParseTimestampWithoutTimeZone), "2021-03-04 05:06:07Z", R"(extra text: "Z")"),
    Rejects(FN(ParseTimestampWithoutTimeZone), "2021-03-04 05:06:07.", R"(extra text: ".")"),
    Rejects(FN(ParseTimestampWithoutTimeZone), "2021-03-04 05:06:07 ", "extra text"),
    Rejects(FN(ParseTimestampWithoutTimeZone), "2021-03-04 05:06:07:GMT", "extra text"),
    Rejects(FN(ParseTimestampWithoutTimeZone), "2021-03-04 05:06", "cannot parse"),
    Rejects(FN(ParseTimestampWithoutTimeZone), "",
            R"(parsing time "" as "YYYY-MM-DD hh:mm:ss": cannot parse "" as "YYYY")"),

    // Date-time without seconds: no seconds and no fraction.
    Accepts(FN(ParseTimestampWithoutSeconds), "2021-03-04 05:06", "2021-03-04 05:06:00"),
    Accepts(FN(ParseTimestampWithoutSeconds), "2021-03-04  5:06", "2021-03-04 05:06:00"),
    Rejects(FN(ParseTimestampWithoutSeconds), "2021-03-04 05:06:07", "extra text"),
    Rejects(FN(ParseTimestampWithoutSeconds), "2021-03-04 05:06.5", "extra text"),

    // Date: midnight, day checked against month and leap year.
    Accepts(FN(ParseDate), "2021-03-04", "2021-03-04 00:00:00"),
    Accepts(FN(ParseDate), "2000-02-29", "2000-02-29 00:00:00"),
    Accepts(FN(ParseDate), "0000-02-29", "0000-02-29 00:00:00"),
    Rejects(FN(ParseDate), "2021-02-30", "day out of range"),
    Rejects(FN(ParseDate), "1900-02-29", "day out of range"),
    Rejects(FN(ParseDate), "2021-04-31", "day out of range"),
    Rejects(FN(ParseDate), "21-03-04", "cannot parse"),
    Rejects(FN(ParseDate), "2021-03-04 ", "extra text"),
    Rejects(FN(ParseDate), "2021-03-04 00:00:00", "extra text"),

    // Clock time: 1 January of year 0.
    Accepts(FN(ParseClockTime), "05:06:07", "0000-01-01 05:06:07"),
    Accepts(FN(ParseClockTime), "5:06:07", "0000-01-01 05:06:07"),
    Accepts(FN(ParseClockTime), "00:00:00", "0000-01-01 00:00:00"),
    Accepts(FN(ParseClockTime), "23:59:59.999999999", "0000-01-01 23:59:59"),
    Rejects(FN(ParseClockTime), "24:00:00", "hour out of range"),
    Rejects(FN(ParseClockTime), "05:06", "cannot parse"),
    Rejects(FN(ParseClockTime), "05:06:07:UTC", "extra text"),

    // Zoned date-time, local zone Europe/London.
    Accepts(FN(ParseTimestamp), "2021-03-04 05:06:07:UTC", "2021-03-04 05:06:07"),
    Accepts(FN(ParseTimestamp), "2021-07-04 12:00:00:UTC", "2021-07-04 12:00:00"),
    Accepts(FN(ParseTimestamp), "2021-03-04 05:06:07.5:UTC", "2021-03-04 05:06:07"),
    Accepts(FN(ParseTimestamp), "2021-03-04   05:06:07:UTC", "2021-03-04 05:06:07"),
    // GMT and BST each in effect at their date: the local zone, same digits.
    Accepts(FN(ParseTimestamp), "2021-03-04 05:06:07:GMT", "2021-03-04 05:06:07", "Local", 0),
    Accepts(FN(ParseTimestamp), "2021-07-04 05:06:07:BST", "2021-07-04 05:06:07", "Local", 3600,
            "2021-07-04 04:06:07"),
    // Used by the local zone but not in effect at that date: the abbreviation's offset fixes
    // the instant, which then shows in the offset in effect, so the digits change.
    Accepts(FN(ParseTimestamp), "2021-01-15 12:00:00:BST", "2021-01-15 11:00:00", "Local", 0,
            "2021-01-15 11:00:00"),
    Accepts(FN(ParseTimestamp), "2021-07-04 12:00:00:GMT", "2021-07-04 13:00:00", "Local", 3600,
            "2021-07-04 12:00:00"),
    Accepts(FN(ParseTimestamp), "2021-01-15 12:00:00:BDST", "2021-01-15 10:00:00", "Local", 0,
            "2021-01-15 10:00:00"),
    // Not used by the local zone: a fixed zone of that name, offset zero or GMT's hours.
    Accepts(FN(ParseTimestamp), "2021-03-04 05:06:07:EST", "2021-03-04 05:06:07", "EST", 0),
    Accepts(FN(ParseTimestamp), "2021-03-04 05:06:07:CEST", "2021-03-04 05:06:07", "CEST", 0),
    Accepts(FN(ParseTimestamp), "2021-03-04 05:06:07:ABCDT", "2021-03-04 05:06:07", "ABCDT", 0),
    Accepts(FN(ParseTimestamp), "2021-03-04 05:06:07:GMT+1", "2021-03-04 05:06:07", "GMT+1", 3600,
            "2021-03-04 04:06:07"),
    Accepts(FN(ParseTimestamp), "2021-03-04 05:06:07:GMT-11", "2021-03-04 05:06:07", "GMT-11",
            -39600, "2021-03-04 16:06:07"),
    Accepts(FN(ParseTimestamp), "0000-01-01 00:30:00:GMT+1", "0000-01-01 00:30:00", "GMT+1", 3600,
            "-001-12-31 23:30:00"),
    Rejects(FN(ParseTimestamp), "2021-03-04 05:06:07:ABCD", R"(cannot parse "ABCD")"),
    Rejects(FN(ParseTimestamp), "2021-03-04 05:06:07:ABCDEF", "cannot parse"),
    Rejects(FN(ParseTimestamp), "2021-03-04 05:06:07:AB", "cannot parse"),
    Rejects(FN(ParseTimestamp), "2021-03-04 05:06:07:gmt", "cannot parse"),
    Rejects(FN(ParseTimestamp), "2021-03-04 05:06:07:BSTX", "cannot parse"),
    Rejects(FN(ParseTimestamp), "2021-03-04 05:06:07:GMT+24", R"(extra text: "+24")"),
    Rejects(FN(ParseTimestamp), "2021-03-04 05:06:07:GMTX", R"(extra text: "X")"),
    Rejects(FN(ParseTimestamp), "2021-03-04 05:06:07:UTC:UTC", R"(extra text: ":UTC")"),
    Rejects(FN(ParseTimestamp), "2021-03-04 05:06:07:GMTx", "extra text"),
    Rejects(FN(ParseTimestamp), "2021-03-04 05:06:07", R"(cannot parse "" as ":")"),
    Rejects(FN(ParseTimestamp), "2021-03-04 05:06:GMT", "cannot parse"),
    Rejects(FN(ParseTimestamp), "2021-02-30 05:06:07:GMT", "day out of range"),
};

#undef FN

// The order of checks matters: whether parsing succeeded is settled first, since a result holds
// either an Instant or an error and the lines after it read one of the two.
TEST(TimeLayouts, AcceptOnlyTheirLayoutAndPlaceTheZone) {
    for (const LayoutCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.function_name << "(\"" << c.text << "\")");
        const Result<Instant> parsed = c.parse(c.text);
        if (c.wall_clock.empty()) {
            // The message reads value() only if the assertion fails, which is when a text was
            // wrongly accepted and a value exists.
            ASSERT_FALSE(parsed.ok()) << FormatDateTime(parsed.value());
            EXPECT_NE(parsed.error().text().find(c.error), std::string::npos)
                << parsed.error().text();
            continue;
        }
        ASSERT_TRUE(parsed.ok()) << parsed.error().text();
        EXPECT_EQ(FormatDateTime(*parsed), c.wall_clock);
        // The name alone does not fix the offset: "Local" goes with 0 in winter and 3600 in
        // summer, so both are compared.
        EXPECT_EQ(parsed->zone_name.view(), c.zone_name);
        EXPECT_EQ(parsed->offset_seconds, c.offset_seconds);
        // Together with the wall clock this fixes the instant itself. 12:00:00:GMT in July has to
        // show 13:00:00 locally and 12:00:00 in UTC; a parser that only relabelled the digits
        // would fail one of the two.
        EXPECT_EQ(UtcReading(*parsed), c.utc.empty() ? c.wall_clock : c.utc);
    }
}

// FormatDateTime prints whole seconds, so a lost or wrongly scaled fraction would pass the table
// above. The digits count from the left: .250 is 250,000,000 nanoseconds and .000000001 is 1.
TEST(TimeLayouts, KeepTheFractionOfASecond) {
    const struct {
        std::string_view text;
        std::int32_t nanoseconds;
    } cases[] = {
        {"2021-03-04 05:06:07", 0},
        {"2021-03-04 05:06:07.250", 250'000'000},
        {"2021-03-04 05:06:07.000000001", 1},
        {"2021-03-04 05:06:07.1234567891", 123'456'789},  // digits past nanoseconds are dropped
    };
    for (const auto& c : cases) {
        const Result<Instant> parsed = ParseTimestampWithoutTimeZone(c.text);
        ASSERT_TRUE(parsed.ok()) << c.text;
        EXPECT_EQ(parsed->nanoseconds, c.nanoseconds) << c.text;
    }
}

// The zero instant stands for "unset", so nearby values must not be taken for it: half a second
// later, the day before, and midnight as a clock time, which lies in year 0. The text 0001-01-01
// 00:00:00 itself does give the zero instant and cannot be told from an unset value.
TEST(TimeLayouts, OnlyTheFirstInstantOfYearOneIsZero) {
    EXPECT_TRUE(IsZeroInstant(Instant{}));
    EXPECT_TRUE(IsZeroInstant(*ParseTimestampWithoutTimeZone("0001-01-01 00:00:00")));
    EXPECT_FALSE(IsZeroInstant(*ParseTimestampWithoutTimeZone("0001-01-01 00:00:00.5")));
    EXPECT_FALSE(IsZeroInstant(*ParseClockTime("00:00:00")));
    EXPECT_FALSE(IsZeroInstant(*ParseDate("0000-12-31")));
}

// The input holds a real line break and a byte of value 1. Both the whole text and the unparsed
// rest are quoted with escapes, so the message stays printable. Parsing stops after 2021, where
// the layout wants "-".
TEST(TimeLayouts, ErrorTextsEscapeWhatTheyQuote) {
    const Result<Instant> parsed = ParseDate("2021\n\x01");
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error().text(),
              R"(parsing time "2021\n\x01" as "YYYY-MM-DD": cannot parse "\n\x01" as "-")");
}

}  // namespace
}  // namespace tarnwick
