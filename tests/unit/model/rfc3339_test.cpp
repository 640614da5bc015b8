/*
 * Checks two parsers of date-time text, ParseRfc3339 and the more lenient ParseInsightsDateTime.
 * Both give either a UTC time point in nanoseconds or an error with a text. The lenient one also
 * takes a space in place of the T, a time without seconds and a text without a zone. Each parser
 * has a table of accepted texts with their instants and a list of texts it must refuse.
 */
#include "model/rfc3339.hpp"

#include <chrono>
#include <string_view>

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

using namespace std::chrono;

TEST(ParseRfc3339, ReadsUtcOffsetsAndFractions) {
    struct Case {
        std::string_view text;
        sys_time<nanoseconds> expected;
    };
    const sys_days day = 2021y / March / 4;
    // An offset is subtracted to reach UTC: 05:06:07+01:00 gives 04:06:07, and 05:06:07-02:30
    // gives 07:36:07. A tenth fraction digit is accepted but does not reach the result, which ends
    // at nanoseconds.
    const Case cases[] = {
        {"2021-03-04T05:06:07Z", day + 5h + 6min + 7s},
        {"2021-03-04t05:06:07z", day + 5h + 6min + 7s},
        {"2021-03-04T05:06:07+01:00", day + 4h + 6min + 7s},
        {"2021-03-04T05:06:07-02:30", day + 7h + 36min + 7s},
        {"2021-03-04T05:06:07.25Z", day + 5h + 6min + 7s + 250ms},
        {"2021-03-04T05:06:07.123456789Z", day + 5h + 6min + 7s + 123456789ns},
        {"2021-03-04T05:06:07.1234567891Z", day + 5h + 6min + 7s + 123456789ns},
        {"2024-02-29T00:00:00Z", sys_days{2024y / February / 29}},
    };
    for (const Case& c : cases) {
        auto stamp = ParseRfc3339(c.text);
        // The result may only be dereferenced once it is known to hold a value, hence ASSERT here
        // and EXPECT below.
        ASSERT_TRUE(stamp.ok()) << c.text << ": " << stamp.error().text();
        EXPECT_EQ(*stamp, c.expected) << c.text;
    }
}

TEST(ParseRfc3339, RefusesOtherForms) {
    // Besides missing parts, these cover a dot without digits, an offset without its colon, blanks
    // at either end, 29 February of a common year, and values one past their range, such as hour
    // 24 and second 60.
    for (std::string_view text : {
             "", "2021-03-04", "2021-03-04 05:06:07Z", "2021-03-04T05:06:07", "2021-03-04T5:06:07Z",
             "2021-03-04T05:06:07.Z", "2021-03-04T05:06:07+0100", "2021-03-04T05:06:07Z ",
             " 2021-03-04T05:06:07Z", "2021-02-29T00:00:00Z", "2021-13-01T00:00:00Z",
             "2021-03-04T24:00:00Z", "2021-03-04T05:60:00Z", "2021-03-04T05:06:60Z",
             "2021-03-04T05:06:07+24:00", "2021-03-04T05:06:07 GMT",
             "0001-01-01T00:00:00Z",  // outside what a row stamp can hold
         }) {
        EXPECT_FALSE(ParseRfc3339(text).ok()) << "accepted: " << text;
    }
}

// The forms the Insights API's own examples and answers use.
TEST(ParseInsightsDateTime, ReadsTheApisFormsWithoutZoneAsUtc) {
    struct Case {
        std::string_view text;
        sys_time<nanoseconds> expected;
    };
    const sys_days day = 2023y / September / 25;
    // A given offset still counts in the lenient forms: 18:30-01:30 is 20:00 UTC.
    const Case cases[] = {
        {"2023-09-25T18:30:00Z", day + 18h + 30min},
        {"2023-09-25T18:30Z", day + 18h + 30min},
        {"2023-09-25 18:30", day + 18h + 30min},
        {"2023-09-25 18:30:15", day + 18h + 30min + 15s},
        {"2023-09-25T18:30:15.5", day + 18h + 30min + 15s + 500ms},
        {"2023-09-25 18:30:15.125+01:00", day + 17h + 30min + 15s + 125ms},
        {"2023-09-25T18:30-01:30", day + 20h},
        {"2023-09-25t18:30z", day + 18h + 30min},
    };
    for (const Case& c : cases) {
        auto stamp = ParseInsightsDateTime(c.text);
        ASSERT_TRUE(stamp.ok()) << c.text << ": " << stamp.error().text();
        EXPECT_EQ(*stamp, c.expected) << c.text;
    }
}

TEST(ParseInsightsDateTime, RefusesEverythingElseNamingTheText) {
    // Leniency has limits: exactly one separator, a fraction only after seconds, and no blank
    // before the zone.
    for (std::string_view text : {
             "",
             "2023-09-25",
             "2023-09-25T18",
             "2023-09-25T18:30:",
             "2023-09-25T18:30.5Z",
             "2023-09-25  18:30",
             "2023-09-25T18:30 Z",
             "2023-09-25T18:30+0100",
             "25/09/2023 18:30",
             "2023-09-25T18:30Z ",
             "2023-09-25T18:30:00 GMT",
             "2023-09-25T24:00",
             "yesterday",
         }) {
        auto stamp = ParseInsightsDateTime(text);
        ASSERT_FALSE(stamp.ok()) << "accepted: " << text;
        EXPECT_NE(stamp.error().text().find(text), std::string::npos) << stamp.error().text();
    }
    // A line break is quoted as the two characters \n, which keeps the message on one line. The
    // search for the raw text in the loop above would not find such a text, so it is checked
    // separately.
    EXPECT_EQ(ParseInsightsDateTime("2023-09-25\n18:30").error().text(),
              "\"2023-09-25\\n18:30\" is not an RFC 3339 date-time");
}

}  // namespace
}  // namespace tarnwick
