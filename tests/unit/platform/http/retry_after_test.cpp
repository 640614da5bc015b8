/*
 * Checks how ParseRetryAfter turns a header value into a wait, given a fixed current time so that
 * dates have a known distance. A readable value gives between 0 and 60 seconds, and an unreadable
 * one gives no value at all, which is not the same as a wait of zero.
 */
#include "platform/http/retry_after.hpp"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

using std::chrono::seconds;

// Wed, 16 Dec 2026 12:00:00 GMT.
const std::chrono::system_clock::time_point kNow{seconds{1797422400}};

// A date five minutes ahead is 300 seconds and is cut to 60; one in the past gives 0 and not a
// negative wait. The year 9999 row guards the arithmetic, since a 64-bit count of nanoseconds
// since 1970 ends in 2262.
TEST(ParseRetryAfter, ReadsBothFormsClampedAndNothingElse) {
    struct Case {
        const char* value;
        std::optional<seconds> wait;
    };
    const Case cases[] = {
        {"0", seconds{0}},
        {"7", seconds{7}},
        {"60", seconds{60}},
        {"61", seconds{60}},
        {"007", seconds{7}},
        {"2147483647", seconds{60}},
        // Past what a 31-bit count holds: no answer, never a wait of years or a negative one.
        {"2147483648", std::nullopt},
        {"10000000000000000", std::nullopt},
        {"9223372036854775807", std::nullopt},
        {"99999999999999999999999999", std::nullopt},
        {"-1", std::nullopt},
        {"-9223372036854775808", std::nullopt},
        {"+5", std::nullopt},
        {"5.5", std::nullopt},
        {"5s", std::nullopt},
        {"0x10", std::nullopt},
        {"", std::nullopt},
        {"soon", std::nullopt},
        {"1e3", std::nullopt},
        // The HTTP-date forms: IMF-fixdate and the two obsolete ones that readers must accept.
        {"Wed, 16 Dec 2026 12:00:20 GMT", seconds{20}},
        {"Wednesday, 16-Dec-26 12:00:20 GMT", seconds{20}},
        {"Wed Dec 16 12:00:20 2026", seconds{20}},
        {"Wed, 16 Dec 2026 12:05:00 GMT", seconds{60}},
        {"Fri, 31 Dec 9999 23:59:59 GMT", seconds{60}},
        {"Wed, 16 Dec 2026 12:00:00 GMT", seconds{0}},
        {"Wed, 16 Dec 2026 11:59:00 GMT", seconds{0}},
        {"Thu, 01 Jan 1970 00:00:00 GMT", seconds{0}},
        {"Wed, 32 Dec 2026 12:00:20 GMT", std::nullopt},
        {"Wed, 16 Dec 2026 25:00:20 GMT", std::nullopt},
        {"Wed", std::nullopt},
        {"2026-12-16T12:00:20Z", std::nullopt},
    };
    for (const Case& c : cases) {
        // The quotes keep the empty value visible in a failure message.
        EXPECT_EQ(ParseRetryAfter(c.value, kNow), c.wait) << '"' << c.value << '"';
    }
}

TEST(ParseRetryAfter, ADateCountsFromTheGivenTime) {
    const std::chrono::system_clock::time_point half_second_later =
        kNow + std::chrono::milliseconds{500};
    // 29.5 seconds remain here, and the answer is 30: the fraction must not be cut to 29, which
    // would retry too early.
    EXPECT_EQ(ParseRetryAfter("Wed, 16 Dec 2026 12:00:30 GMT", half_second_later), seconds{30});
    EXPECT_EQ(ParseRetryAfter("Wed, 16 Dec 2026 12:00:30 GMT", kNow + seconds{25}), seconds{5});
}

}  // namespace
}  // namespace tarnwick
