#pragma once

#include <vector>

#include "transformation/insights_item_value.hpp"
#include "transformation/insights_plan.hpp"

namespace tarnwick {

// Whether a forecast item's week (`values` by the plan's slots) lies within the weeks ahead of
// its publication that its mapping keeps; an item whose publication, year or week cannot be read
// lies within none.
bool WithinWeeksAhead(const InsightsPlan& plan, const std::vector<ItemValue>& values);

}  // namespace tarnwick
