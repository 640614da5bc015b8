#pragma once

// For tests: runs the whole test program with the local time zone set to Europe/London,
// before any test reads the local zone.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace tarnwick {

class LondonTimeZone : public ::testing::Environment {
  public:
    void SetUp() override {
        setenv("TZ", "Europe/London", 1);
        tzset();
        // A summer date must read as British Summer Time, or the zone data is missing.
        std::time_t midsummer = 1624838400;  // 2021-06-28 00:00:00 UTC
        std::tm fields{};
        localtime_r(&midsummer, &fields);
        ASSERT_STREQ(fields.tm_zone, "BST") << "time zone data for Europe/London is missing";
    }
};

inline ::testing::Environment* const kLondonTimeZone =
    ::testing::AddGlobalTestEnvironment(new LondonTimeZone);

}  // namespace tarnwick
