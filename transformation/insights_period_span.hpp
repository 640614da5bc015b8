#pragma once

// The settlement periods of an item that spans several of them (BOALF).

#include <vector>

#include "transformation/insights_item_value.hpp"
#include "transformation/insights_plan.hpp"
#include "transformation/insights_reading_notices.hpp"

namespace tarnwick {

// The periods an item is stored under, as the legacy API listed it in each period's answer: each
// it holds a minute of, and when it ends on the next day every later period of its own date.
struct PeriodSpanOfItem {
    enum Kind {
        unspanned,   // the item names no first period: it is stored as it is
        unreadable,  // its first period cannot be read: it is left out, and named
        periods,     // from..last
    } kind = unspanned;
    int from = 0;
    int last = 0;
};

// No span ends the reading: an end that cannot be read is named and the span taken as its first
// period alone.
PeriodSpanOfItem ReadPeriodSpan(const InsightsPlan& plan, const std::vector<ItemValue>& values,
                                const ReadingNotices& notices);

}  // namespace tarnwick
