/*
 * Checks that rows come out of PackedRows equal to those put in: by index, after a replacement and
 * after filtering. EveryKind builds rows that differ only in their first value, the text, so an
 * expected row can be rebuilt from its text alone. The second test relies on this to compare
 * thirty thousand rows while keeping only their texts.
 */
#include "model/packed_rows.hpp"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/row_packing.hpp"

namespace tarnwick {
namespace {

using namespace std::string_literals;

ElexonTime TimeOf(std::string_view text) {
    ElexonTime time;
    EXPECT_TRUE(time.ReadText(text).ok());
    return time;
}

// A row holding every kind of value, texts of every length among them.
Row EveryKind(std::string text) {
    ElexonDate date;
    EXPECT_TRUE(date.ReadText("2024-10-27").ok());
    ElexonClockTime clock;
    EXPECT_TRUE(clock.ReadText("01:30:00").ok());
    ElexonTimeWithoutSeconds minute;
    EXPECT_TRUE(minute.ReadText("2024-10-27 01:30").ok());
    // The value 1 << 63 needs the unsigned type, and the stamps cover both the empty and the
    // filled state, the latter down to single nanoseconds.
    return Row{{std::move(text), -1.5e300, 0.1f, std::int64_t{-7}, std::uint64_t{1} << 63, Stamp{},
                Stamp{std::chrono::system_clock::time_point{
                    std::chrono::nanoseconds{1'700'000'000'123'456'789}}},
                TimeOf("2024-10-27 01:30:15"), minute, date, clock}};
}

TEST(PackedRows, GivesBackEveryRowAsItWasAddedOrReplaced) {
    const std::vector<Row> added = {EveryKind(""), EveryKind("short"),
                                    EveryKind("a text with a NUL \0 and more than fifteen bytes"s),
                                    EveryKind(std::string(70'000, 'x'))};
    PackedRows rows;
    EXPECT_TRUE(rows.empty());
    for (const Row& row : added) {
        rows.Add(row);
    }
    ASSERT_EQ(rows.size(), added.size());
    for (std::size_t i = 0; i < added.size(); ++i) {
        EXPECT_EQ(rows.Get(i).values, added[i].values) << i;
    }

    const Row replacement = EveryKind("the later item");
    // The new text is longer than the one it replaces, and the row after it must stay as it was.
    rows.Replace(1, replacement);
    EXPECT_EQ(rows.Get(1).values, replacement.values);
    EXPECT_EQ(rows.Get(2).values, added[2].values);

    // The text lengths are now 0, 14, more than 20 and 70'000, so the first two rows survive, in
    // their old order.
    rows.KeepIf([](const Row& row) { return std::get<std::string>(row.values[0]).size() < 20; });
    const std::vector<Row> kept = UnpackedRows(rows);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].values, added[0].values);
    EXPECT_EQ(kept[1].values, replacement.values);
}

TEST(PackedRows, KeepsRowsIntactAcrossManyBlocksAndRowsLargerThanABlock) {
    PackedRows rows;
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < 30'000; ++i) {
        // Rows 5, 10'005 and 20'005 get texts above 1.5 MiB; the rest cycle through lengths 0 to
        // 96.
        texts.push_back(i % 10'000 == 5 ? std::string((std::size_t{3} << 19) + i, 'y')
                                        : std::string(i % 97, static_cast<char>('a' + i % 26)));
        rows.Add(EveryKind(texts.back()));
    }
    ASSERT_EQ(rows.size(), texts.size());
    Row row;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // The same Row is filled again each time, so a short text read after a huge one must leave
        // nothing of it behind.
        rows.Get(i, row);
        ASSERT_EQ(std::get<std::string>(row.values[0]), texts[i]) << i;
        ASSERT_EQ(row.values, EveryKind(texts[i]).values) << i;
    }
}

}  // namespace
}  // namespace tarnwick
