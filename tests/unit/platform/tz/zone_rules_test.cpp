/*
 * Checks zone rules read from two sources, a compiled zone file and a POSIX rule string, against
 * the same London readings, each an offset in seconds from UTC with its abbreviation. A last test
 * changes the TZ variable and shows that local readings and the Elexon date and time parsers stay
 * on London time.
 */
#include "platform/tz/zone_rules.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>

#include "model/time/elexon_time.hpp"
#include "platform/tz/local_zone.hpp"

namespace tarnwick {
namespace {

using namespace std::chrono;

// Takes day and time as UTC, so the expectations below name instants and not London clock times.
sys_seconds At(year_month_day day, hours h, minutes m = minutes{0}) {
    return sys_days{day} + h + m;
}

// Readings of Europe/London that the zone database and the rule since 1996 must both give.
void ExpectLondonSince1996(const ZoneRules& zone) {
    // Both changes fall at 01:00 UTC, so the minute before and the minute itself must differ.
    EXPECT_EQ(zone.At(At(2021y / March / 28, 0h, 59min)), (ZoneReading{0, "GMT"}));
    EXPECT_EQ(zone.At(At(2021y / March / 28, 1h)), (ZoneReading{3600, "BST"}));
    EXPECT_EQ(zone.At(At(2021y / October / 31, 0h, 59min)), (ZoneReading{3600, "BST"}));
    EXPECT_EQ(zone.At(At(2021y / October / 31, 1h)), (ZoneReading{0, "GMT"}));
    // Beyond the transitions that a zone file lists, its footer rule goes on.
    EXPECT_EQ(zone.At(At(2061y / July / 1, 12h)), (ZoneReading{3600, "BST"}));
    EXPECT_EQ(zone.At(At(2061y / December / 1, 12h)), (ZoneReading{0, "GMT"}));
}

TEST(ZoneRules, ReadsEuropeLondonFromTheZoneDatabase) {
    std::ifstream file("/usr/share/zoneinfo/Europe/London", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    Result<ZoneRules> zone = ZoneRules::FromTzif(bytes);
    // Stops here if the file is absent or unreadable, before the result is dereferenced.
    ASSERT_TRUE(zone) << zone.error().text();
    ExpectLondonSince1996(*zone);
    // Double summer time of the war years, and the local mean time before 1847.
    EXPECT_EQ(zone->At(At(1941y / June / 1, 12h)), (ZoneReading{7200, "BDST"}));
    // Local mean time was 75 seconds behind Greenwich, hence the negative offset.
    EXPECT_EQ(zone->At(At(1800y / January / 1, 12h)), (ZoneReading{-75, "LMT"}));
    EXPECT_EQ(zone->Uses().front(), (ZoneReading{-75, "LMT"}));
}

TEST(ZoneRules, ReadsAPosixRule) {
    // M3.5.0/1 is the last Sunday of March at 01:00. M10.5.0 names no hour and so means 02:00 on
    // the clock then in force, BST, which is again 01:00 UTC.
    Result<ZoneRules> london = ZoneRules::FromPosixRule("GMT0BST,M3.5.0/1,M10.5.0");
    ASSERT_TRUE(london) << london.error().text();
    ExpectLondonSince1996(*london);

    // POSIX counts offsets westward, so -10 is ten hours east, 36000 seconds, and summer adds
    // 3600. Summer here runs over the new year, from October to April.
    Result<ZoneRules> sydney = ZoneRules::FromPosixRule("AEST-10AEDT,M10.1.0,M4.1.0/3");
    ASSERT_TRUE(sydney) << sydney.error().text();
    EXPECT_EQ(sydney->At(At(2021y / January / 10, 0h)), (ZoneReading{39600, "AEDT"}));
    EXPECT_EQ(sydney->At(At(2021y / June / 10, 0h)), (ZoneReading{36000, "AEST"}));

    // Refused in turn: an empty rule, a one-letter name, days given in the J form, month 13, an
    // offset of 168 hours, minute 60 and an offset too long for an integer.
    for (const char* rule :
         {"", "G0", "GMT0BST,J60,J300", "GMT0BST,M13.5.0,M10.5.0", "GMT168",
          "GMT0BST,M3.5.0/1:60,M10.5.0", "GMT99999999999999999999999BST,M3.5.0,M10.5.0"}) {
        EXPECT_FALSE(ZoneRules::FromPosixRule(rule)) << rule;
    }
    EXPECT_FALSE(ZoneRules::FromTzif("TZif2 but nothing else"));
}

// The machine's zone and the TZ variable play no part: the program's zone is Europe/London.
TEST(LocalZone, IsEuropeLondonWhateverTheEnvironmentSays) {
    const char* before = std::getenv("TZ");
    // Copied before setenv, which may invalidate the pointer from getenv; afterwards that pointer
    // is only compared with null.
    const std::string saved = before != nullptr ? before : "";
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();

    EXPECT_EQ(ReadLocalZone(At(2021y / July / 4, 12h)), (ZoneReading{3600, "BST"}));
    ElexonDate date;
    // 23:30 GMT in July is 00:30 BST on the next day.
    ASSERT_TRUE(date.ReadText("2021-07-04 23:30:00:GMT").ok());
    EXPECT_EQ(date.Value(), "2021-07-05");
    ElexonTime time;
    ASSERT_TRUE(time.ReadText("2021-01-15 12:00:00:BST").ok());
    EXPECT_EQ(time.Value(), "2021-01-15 11:00:00");
    ASSERT_TRUE(time.ReadText("2021-01-15 12:00:00:JST").ok());
    EXPECT_EQ(time.Value(), "2021-01-15 12:00:00") << "not a London abbreviation: offset zero";

    // Other tests share this process, and an unset TZ is not the same as an empty one.
    if (before != nullptr) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

}  // namespace
}  // namespace tarnwick
