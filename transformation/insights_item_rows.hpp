#pragma once

// One Insights item into the rows of its legacy table.

#include <string>
#include <string_view>
#include <vector>

#include "model/layout.hpp"
#include "platform/error.hpp"
#include "transformation/insights_item_value.hpp"
#include "transformation/insights_plan.hpp"
#include "transformation/insights_reading_notices.hpp"
#include "transformation/insights_row_merge.hpp"

namespace tarnwick {

// Makes each item's row from the values of its plan's slots and hands it to the merger: under
// each settlement period of its span, with its category's column, or left out when its week is
// not one of those kept.
class ItemRows {
  public:
    ItemRows(const InsightsPlan& plan, const ReadingNotices& notices, RowMerger& merger)
        : plan_(plan), notices_(notices), merger_(merger) {}

    // Fails, naming the field, when a value does not suit its member.
    Status Add(const std::vector<ItemValue>& values);

  private:
    const ItemValue& ValueAt(int slot) const { return (*values_)[static_cast<std::size_t>(slot)]; }
    std::string_view FieldAt(int slot) const {
        return plan_.slots[static_cast<std::size_t>(slot)].field;
    }
    Status FillRow(std::vector<bool>& given);
    Result<ItemStamp> StampOf() const;
    Status AddPivotColumn(std::vector<bool>& given);

    const InsightsPlan& plan_;
    const ReadingNotices& notices_;
    RowMerger& merger_;
    const std::vector<ItemValue>* values_ = nullptr;  // of the item being added
    Row row_;  // made over and over, so that an item allocates no values of its own
};

}  // namespace tarnwick
