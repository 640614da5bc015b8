/*
 * Checks how RowMerger settles on one row per key when several items carry the same key. Each test
 * feeds items with made-up stamps through Keep or KeepEachPeriod in the order a document would
 * send them, then drains the merger with TakeRows and compares the unpacked rows. A merger built
 * with false lets whole rows compete, while one built with true lets an item compete only for the
 * columns it marks as given. Draining moves out of the merger, so it comes after the last item.
 */
#include "transformation/insights_row_merge.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "tests/support/row_packing.hpp"

namespace tarnwick {
namespace {

using namespace std::chrono;

// A table keyed by unit, zone and period, with a price and two columns of a pivoted dataset.
const Layout kPrices{.name = "PRICE",
                     .table = "prices",
                     .members = {{"unit", "unit", "unit", ValueKind::text, true},
                                 {"zone", "zone", "zone", ValueKind::text, true},
                                 {"period", "period", "period", ValueKind::int64, true},
                                 {"price", "price", "price", ValueKind::float64, false},
                                 {"wind", "wind", "wind", ValueKind::float64, false},
                                 {"coal", "coal", "coal", ValueKind::float64, false}}};

// Positions in kPrices.members, and so also in a row's values and in the given flags; reordering
// the layout means changing these too.
constexpr std::size_t kPeriod = 2;
constexpr std::size_t kPrice = 3;
constexpr std::size_t kWind = 4;
constexpr std::size_t kCoal = 5;

// The values must follow the member order of kPrices. Wind and coal stay at 0.0, so whole rows are
// told apart by price.
Row RowOf(std::string unit, std::string zone, std::int64_t period, double price) {
    return Row{{std::move(unit), std::move(zone), period, price, 0.0, 0.0}};
}

// A negative hour leaves times[0] unset, which is how a case says that the time is missing; hour 0
// is a real time, midnight.
ItemStamp MadeAt(int hour, std::optional<std::int64_t> number = std::nullopt) {
    ItemStamp stamp;
    if (hour >= 0) {
        stamp.times[0] = sys_days{2024y / May / 1} + hours{hour};
    }
    stamp.number = number;
    return stamp;
}

// Each kept row as (unit, zone, period, price).
using Kept = std::tuple<std::string, std::string, std::int64_t, double>;

// Moves the rows out although it takes the merger by reference, so call it once, after the last
// Keep. The order of the rows is kept and is part of what the tests compare.
std::vector<Kept> KeptRows(RowMerger& merger) {
    std::vector<Kept> kept;
    for (const Row& row : UnpackedRows(std::move(merger).TakeRows())) {
        kept.emplace_back(
            std::get<std::string>(row.values[0]), std::get<std::string>(row.values[1]),
            std::get<std::int64_t>(row.values[kPeriod]), std::get<double>(row.values[kPrice]));
    }
    return kept;
}

TEST(RowMerger, WhichItemWinsARow) {
    struct Item {
        Row row;
        ItemStamp stamp;
    };
    struct Case {
        std::string name;
        std::vector<Item> items;
        std::vector<Kept> kept;
    };
    // A higher number beats a later place in the document: at the same hour, number 7 sent first
    // wins over number 2. In the last case both pairs of texts join to "abc", so a key built by
    // plain joining would merge two rows that must stay apart.
    const std::vector<Case> cases = {
        {"the later made wins though sent first",
         {{RowOf("A", "N", 1, 10), MadeAt(5)}, {RowOf("A", "N", 1, 20), MadeAt(3)}},
         {{"A", "N", 1, 10}}},
        {"the later made wins when sent last",
         {{RowOf("A", "N", 1, 10), MadeAt(3)}, {RowOf("A", "N", 1, 20), MadeAt(5)}},
         {{"A", "N", 1, 20}}},
        {"among equals the later in the document",
         {{RowOf("A", "N", 1, 10), MadeAt(3)}, {RowOf("A", "N", 1, 20), MadeAt(3)}},
         {{"A", "N", 1, 20}}},
        {"a missing time counts as earliest",
         {{RowOf("A", "N", 1, 10), MadeAt(0)}, {RowOf("A", "N", 1, 20), MadeAt(-1)}},
         {{"A", "N", 1, 10}}},
        {"the highest number among equal times",
         {{RowOf("A", "N", 1, 10), MadeAt(3, 7)}, {RowOf("A", "N", 1, 20), MadeAt(3, 2)}},
         {{"A", "N", 1, 10}}},
        {"other keys make other rows, in the order first sent",
         {{RowOf("B", "N", 1, 10), MadeAt(3)},
          {RowOf("A", "N", 1, 20), MadeAt(3)},
          {RowOf("A", "N", 2, 30), MadeAt(3)}},
         {{"B", "N", 1, 10}, {"A", "N", 1, 20}, {"A", "N", 2, 30}}},
        {"texts of a key are told apart by their lengths",
         {{RowOf("ab", "c", 1, 10), MadeAt(3)}, {RowOf("a", "bc", 1, 20), MadeAt(3)}},
         {{"ab", "c", 1, 10}, {"a", "bc", 1, 20}}},
    };
    for (const Case& c : cases) {
        // Each case needs its own merger, or rows kept for one case would compete with those of
        // the next.
        RowMerger merger(kPrices, false);
        for (const Item& item : c.items) {
            merger.Keep(item.row, {}, item.stamp);
        }
        EXPECT_EQ(KeptRows(merger), c.kept) << c.name;
    }
}

TEST(RowMerger, APivotedItemWinsTheColumnsItGives) {
    RowMerger merger(kPrices, true);
    // Only the chosen column is flagged as given, so the zeros in price and in the other column
    // are not offered as values.
    auto item = [&](std::size_t column, double value, int hour) {
        Row row = RowOf("A", "N", 1, 0);
        row.values[column] = value;
        std::vector<bool> given(kPrices.members.size(), false);
        given[column] = true;
        merger.Keep(row, given, MadeAt(hour));
    };
    item(kWind, 100, 5);
    item(kWind, 90, 3);   // an earlier wind loses
    item(kCoal, 40, 1);   // an earlier coal still fills a column no later item gave
    item(kCoal, 45, 1);   // but not one another earlier item gave
    item(kWind, 110, 6);  // a later wind wins
    const std::vector<Row> rows = UnpackedRows(std::move(merger).TakeRows());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(std::get<double>(rows[0].values[kWind]), 110);
    // The second coal has the same hour as the first and still loses, unlike whole rows with equal
    // stamps: the row already holds an item of hour 5, so both coals are earlier ones that may
    // only fill a gap.
    EXPECT_EQ(std::get<double>(rows[0].values[kCoal]), 40);
}

TEST(RowMerger, AnItemOverSeveralPeriodsIsKeptUnderEach) {
    RowMerger merger(kPrices, false);
    Row first = RowOf("A", "N", 0, 10);
    // Both bounds are inclusive, so 47 to 48 makes two rows. The period 0 set by RowOf is replaced
    // and makes no row of its own.
    ASSERT_TRUE(merger.KeepEachPeriod(first, {}, MadeAt(3), kPeriod, 47, 48).ok());
    Row second = RowOf("A", "N", 0, 20);  // a later item over the second period alone
    ASSERT_TRUE(merger.KeepEachPeriod(second, {}, MadeAt(4), kPeriod, 48, 48).ok());
    EXPECT_EQ(KeptRows(merger), (std::vector<Kept>{{"A", "N", 47, 10}, {"A", "N", 48, 20}}));
}

}  // namespace
}  // namespace tarnwick
