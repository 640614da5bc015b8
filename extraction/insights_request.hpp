#pragma once

// The requests of the BMRS Insights API for one settlement date, from the facts that each
// dataset declares (model/insights_dataset.hpp): its path, query form and window limit.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/insights_dataset.hpp"

namespace tarnwick {

// One request of a settlement date.
struct InsightsRequest {
    std::string target;  // path and query, e.g. "/datasets/FREQ?measurementDateTimeFrom=..."
    // When set, only the items of this settlement date are stored.
    std::optional<std::chrono::sys_days> kept_date;

    bool operator==(const InsightsRequest&) const = default;
};

// The requests for one settlement date, in order: one, or consecutive windows within the
// endpoint's limit that together cover the date's window exactly once.
std::vector<InsightsRequest> InsightsRequests(const InsightsDataset& dataset,
                                              std::chrono::sys_days settlement_date);

// The same for an endpoint asked at `path` (its path with its parameters given).
std::vector<InsightsRequest> InsightsRequests(const InsightsEndpoint& endpoint,
                                              std::string_view path,
                                              std::chrono::sys_days settlement_date);

}  // namespace tarnwick
