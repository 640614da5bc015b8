#pragma once

// Which item of an Insights answer wins a row of the legacy table.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/layout.hpp"
#include "model/packed_rows.hpp"
#include "platform/error.hpp"
#include "transformation/insights_plan.hpp"

namespace tarnwick {

// When an item was made, by its mapping's "latest wins" fields (at most kMostLatestFields, the
// rest left empty), then its "highest wins" number; a missing one counts as earliest or lowest.
struct ItemStamp {
    std::array<std::optional<std::chrono::system_clock::time_point>, kMostLatestFields> times;
    std::optional<std::int64_t> number;

    auto operator<=>(const ItemStamp&) const = default;
};

// One row per row of the legacy table (equal key members): an item on a row already made joins
// it. The item made latest wins the row's values; between items made at the same time, the later
// one. For a pivoted dataset, whose items each give some members (a category's column), the
// latest item wins the members it gives, and an earlier one fills only those no item gave yet.
class RowMerger {
  public:
    RowMerger(const Layout& layout, bool pivot);

    // `given`: for a pivoted dataset, which members the item gives; otherwise empty.
    void Keep(const Row& row, std::vector<bool> given, const ItemStamp& stamp);

    // An item over the settlement periods `from` to `last`, kept under each with the period in
    // `period_member` of `row`.
    Status KeepEachPeriod(Row& row, std::vector<bool> given, const ItemStamp& stamp,
                          std::size_t period_member, int from, int last);

    PackedRows TakeRows() && { return std::move(rows_); }

  private:
    std::optional<std::size_t> FindRow(std::size_t hash);

    const Layout& layout_;
    bool pivot_;
    std::vector<std::size_t> key_members_;
    std::string identity_;       // the key of the row being kept
    Row kept_row_;               // a row made before, looked at by FindRow
    std::string kept_identity_;  // its key
    PackedRows rows_;
    std::vector<ItemStamp> stamps_;         // of each row, the item that won it
    std::vector<std::vector<bool>> given_;  // of each row of a pivoted dataset, its given members
    std::unordered_multimap<std::size_t, std::size_t> row_index_;  // key hash to row
};

}  // namespace tarnwick
