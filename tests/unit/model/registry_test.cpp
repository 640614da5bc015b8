/*
 * Checks the list of layouts that AllLayouts returns and the lookup by name that FindLayout
 * offers. The tests pin the names and their order, the uniqueness of the tables, and the kind and
 * column of selected members. The expected values are written out as literals, so a change to the
 * registry data shows up as a failure here. No state passes from one test to another.
 */
#include "model/registry.hpp"

#include <set>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

TEST(Registry, ListsThe52LayoutsInRegistryOrder) {
    // The order is that of the registry and not alphabetical (DAI comes after FUELINST), so
    // neither list may be sorted before the comparison. The vectors are compared position by
    // position: a swapped, missing or additional layout fails the test.
    const std::vector<std::string_view> expected = {
        "BOALF", "BOD",      "DISAG",    "FOU2T14D", "FOU2T52W", "FREQ",  "FUELHH", "FUELINST",
        "DAI",   "DAID",     "DAIG",     "INDO",     "INDOD",    "ITSDO", "MDP",    "MDV",
        "DAM",   "MEL",      "MID",      "MIL",      "MNZT",     "MZT",   "NDB",    "DANF",
        "DSN",   "WN",       "NDO",      "NDZ",      "BSAD",     "NONBM", "DSM",    "OCNMFD2",
        "WM",    "OCNMFW2",  "PN",       "QAS",      "QPN",      "RDRE",  "RDRI",   "RURE",
        "RURI",  "SEL",      "SIL",      "SOSO",     "SYSWARN",  "TEMP",  "DATF",   "DST",
        "WT",    "UOU2T14D", "UOU2T52W", "WINDFOR"};
    std::vector<std::string_view> names;
    for (const Layout& layout : AllLayouts()) {
        names.push_back(layout.name);
    }
    EXPECT_EQ(names, expected);
}

TEST(Registry, NoTwoLayoutsShareATable) {
    std::set<std::string_view> tables;
    for (const Layout& layout : AllLayouts()) {
        // insert() reports false in `second` when the table is already in the set. EXPECT lets the
        // loop go on, so one run names each clashing table.
        EXPECT_TRUE(tables.insert(layout.table).second) << layout.table;
    }
}

TEST(Registry, FindsARecordTypeOnlyByItsExactName) {
    const Layout* bod = FindLayout("BOD");
    ASSERT_NE(bod, nullptr);
    EXPECT_EQ(bod->name, "BOD");
    // The lookup is case-sensitive, and a failed lookup gives a null pointer, not an error or a
    // default layout.
    EXPECT_EQ(FindLayout("bod"), nullptr);
    EXPECT_EQ(FindLayout("FOO"), nullptr);
    EXPECT_EQ(FindLayout(""), nullptr);
    EXPECT_EQ(FindLayout("DISBSAD"), nullptr);  // a table name is not a record type
}

// Kinds that share one column type, so the CREATE TABLE comparison cannot tell them apart.
TEST(Registry, MembersWhoseKindsDifferWithinOneColumnType) {
    struct Case {
        std::string_view layout;
        std::string_view source_key;
        ValueKind kind;
    };
    // The kind belongs to the pair of layout and key, not to the key alone: settlementPeriod is
    // uint8 in BOD but int8 in INDO, and startTimeOfHalfHrPeriod is a number in DSN but a date in
    // FUELHH.
    const Case cases[] = {
        {"BOD", "settlementPeriod", ValueKind::uint8},
        {"MDP", "settlementPeriod", ValueKind::uint8},
        {"FREQ", "reportSnapshotTime", ValueKind::elexon_date},
        {"FREQ", "spotTime", ValueKind::elexon_clock_time},
        {"SOSO", "startTime", ValueKind::elexon_clock_time},
        {"SYSWARN", "warningDateTime", ValueKind::elexon_time_without_seconds},
        {"TEMP", "publishingPeriodCommencingTime", ValueKind::elexon_date},
        {"INDO", "settlementPeriod", ValueKind::int8},
        {"DISAG", "settlementPeriod", ValueKind::int8},
        {"BOD", "bidOfferPairNumber", ValueKind::int16},
        {"BOD", "timeFrom", ValueKind::elexon_time},
        {"BOALF", "acceptanceTime", ValueKind::elexon_time},
        {"DSN", "startTimeOfHalfHrPeriod", ValueKind::int8},
        {"FUELHH", "startTimeOfHalfHrPeriod", ValueKind::elexon_date},
        {"FOU2T52W", "calendarWeekNumber", ValueKind::int8},
        {"UOU2T52W", "calendarWeekNumber", ValueKind::uint8},
        {"WM", "calendarWeekNumber", ValueKind::uint8},
        {"WT", "calendarWeekNumber", ValueKind::uint8},
        {"FOU2T14D", "outputUsable", ValueKind::float64},
        {"UOU2T14D", "outputUsable", ValueKind::float32},
        {"UOU2T52W", "outputUsable", ValueKind::float32},
        {"WINDFOR", "latestForecastPublishingPeriodCommencingTime", ValueKind::elexon_time},
    };
    for (const Case& c : cases) {
        const Layout* layout = FindLayout(c.layout);
        // A missing layout or member stops the test, because the pointer is dereferenced next; a
        // wrong kind is only recorded, so the remaining cases are still checked.
        ASSERT_NE(layout, nullptr) << c.layout;
        const Member* found = nullptr;
        for (const Member& member : layout->members) {
            if (member.source_key == c.source_key) {
                found = &member;
            }
        }
        ASSERT_NE(found, nullptr) << c.layout << " " << c.source_key;
        EXPECT_EQ(found->kind, c.kind) << c.layout << " " << c.source_key;
    }
}

// DISAG has two source keys that differ only in case. "ID" takes the column id, so "id" has to go
// to raw_id. The indexes 0 and 6 fix the member order too: a member inserted before either of them
// breaks this test.
TEST(Registry, DisagKeepsTheRecordIdentifierApartFromTheRowIdentity) {
    const Layout* disag = FindLayout("DISAG");
    ASSERT_NE(disag, nullptr);
    EXPECT_EQ(disag->members[0].source_key, "ID");
    EXPECT_EQ(disag->members[0].column, "id");
    EXPECT_EQ(disag->members[0].kind, ValueKind::identity);
    EXPECT_EQ(disag->members[6].source_key, "id");
    EXPECT_EQ(disag->members[6].column, "raw_id");
    EXPECT_EQ(disag->members[6].kind, ValueKind::int64);
}

}  // namespace
}  // namespace tarnwick
