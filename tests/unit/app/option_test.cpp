/*
 * Checks how the text of a single option becomes a typed value, with no application around it.
 * Rows of text go through ParseValue with a kind, and the test reads the member that belongs to
 * that kind, number, date or on, or else compares the error. Error texts are compared whole, so
 * any rewording shows up here. The last test covers the usage text, from which help takes the name
 * of a value.
 */
#include "app/option.hpp"

#include <gtest/gtest.h>

namespace tarnwick::cli {
namespace {

using namespace std::chrono;

TEST(OptionValues, SignedSixtyFourBitIntegers) {
    // A row without a value expects a refusal, and only then is its cause compared.
    struct Case {
        std::string text;
        std::optional<std::int64_t> value;
        std::string cause;
    };
    // Both ends of the 64-bit range are accepted, and one past the upper end is out of range. That
    // error is kept for well-formed decimal numbers; other text is a parse error, including
    // "0x1538", although it is 5432 in hexadecimal.
    for (const Case& c : std::vector<Case>{
             {"5432", 5432, ""},
             {"-1", -1, ""},
             {"+7", 7, ""},
             {"9223372036854775807", INT64_MAX, ""},
             {"-9223372036854775808", INT64_MIN, ""},
             {"9223372036854775808", std::nullopt, "value out of range"},
             {"99999999999999999999", std::nullopt, "value out of range"},
             {"-99999999999999999999", std::nullopt, "value out of range"},
             {"abc", std::nullopt, "parse error"},
             {"", std::nullopt, "parse error"},
             {"-", std::nullopt, "parse error"},
             {"54 32", std::nullopt, "parse error"},
             {"5432x", std::nullopt, "parse error"},
             {"0x1538", std::nullopt, "parse error"},
         }) {
        Result<OptionValue> parsed = ParseValue(ValueKind::int64, c.text);
        if (c.value) {
            ASSERT_TRUE(parsed.ok()) << c.text;
            EXPECT_EQ(parsed->number, *c.value);
        } else {
            ASSERT_FALSE(parsed.ok()) << c.text;
            EXPECT_EQ(parsed.error().text(), c.cause) << c.text;
        }
    }
}

TEST(OptionValues, DatesAreMidnightUtc) {
    struct Case {
        std::string text;
        sys_days day;
    };
    for (const Case& c : std::vector<Case>{
             {"2021-03-01", sys_days(2021y / March / 1)},
             {"2020-02-29", sys_days(2020y / February / 29)},
             {"1999-12-31", sys_days(1999y / December / 31)},
         }) {
        Result<OptionValue> parsed = ParseValue(ValueKind::date, c.text);
        ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error().text();
        // A day converted to seconds is its 00:00:00 UTC, so any shift by a local zone would fail
        // here.
        EXPECT_EQ(parsed->date, sys_seconds(c.day));
    }
}

TEST(OptionValues, OtherDateFormsAreErrorsThatSayWhy) {
    struct Case {
        std::string text;
        std::string message;
    };
    // The text is matched piece by piece against the layout, and the message quotes what was left
    // and the piece it failed on. In "2021-3-1" the year and dash fit, then "3-1" lacks the
    // two-digit month "01". Text of the right form but with an impossible month or day gets a
    // range message instead, as 2021-02-29 does because 2021 is no leap year.
    for (const Case& c : std::vector<Case>{
             {"2021-3-1", R"(parsing time "2021-3-1" as "2006-01-02": cannot parse "3-1" as "01")"},
             {"2021-03-1", R"(parsing time "2021-03-1" as "2006-01-02": cannot parse "1" as "02")"},
             {"21-03-01",
              R"(parsing time "21-03-01" as "2006-01-02": cannot parse "21-03-01" as "2006")"},
             {"2021/03/01",
              R"(parsing time "2021/03/01" as "2006-01-02": cannot parse "/03/01" as "-")"},
             {"", R"(parsing time "" as "2006-01-02": cannot parse "" as "2006")"},
             {"2021-13-01", R"(parsing time "2021-13-01": month out of range)"},
             {"2021-00-01", R"(parsing time "2021-00-01": month out of range)"},
             {"2021-02-29", R"(parsing time "2021-02-29": day out of range)"},
             {"2021-04-31", R"(parsing time "2021-04-31": day out of range)"},
             {"2021-04-00", R"(parsing time "2021-04-00": day out of range)"},
             {"2021-03-01T00:00", R"(parsing time "2021-03-01T00:00": extra text: "T00:00")"},
         }) {
        Result<OptionValue> parsed = ParseValue(ValueKind::date, c.text);
        ASSERT_FALSE(parsed.ok()) << c.text;
        EXPECT_EQ(parsed.error().text(), c.message);
    }
}

TEST(OptionValues, FlagsTakeGoBooleanWords) {
    for (const char* on : {"1", "t", "true", "TRUE", "True"}) {
        Result<OptionValue> parsed = ParseValue(ValueKind::flag, on);
        ASSERT_TRUE(parsed.ok()) << on;
        EXPECT_TRUE(parsed->on);
    }
    Result<OptionValue> off = ParseValue(ValueKind::flag, "f");
    ASSERT_TRUE(off.ok());
    EXPECT_FALSE(off->on);
    // Only particular words count as booleans, so "yes" is an error and not simply false.
    EXPECT_FALSE(ParseValue(ValueKind::flag, "yes").ok());
}

TEST(OptionUsage, BackquotedWordNamesTheValue) {
    EXPECT_EQ(ValueName("The Scripting Key `KEY` for the Elexon service"), "KEY");
    EXPECT_EQ(UsageWithoutBackquotes("The Scripting Key `KEY` for the Elexon service"),
              "The Scripting Key KEY for the Elexon service");
    EXPECT_EQ(ValueName("no value name"), "");
    EXPECT_EQ(UsageWithoutBackquotes("no value name"), "no value name");
    // Without a closing backquote there is no name, the same result as for a text with no
    // backquotes.
    EXPECT_EQ(ValueName("one `tick only"), "");
}

}  // namespace
}  // namespace tarnwick::cli
