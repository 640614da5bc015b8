#pragma once

// The requests of a native dataset for one settlement date, from its declared endpoint.

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "model/native_dataset.hpp"

namespace tarnwick {

struct NativeRequest {
    std::string target;  // path and query
    // The values given to the path's parameters, e.g. {"bidOffer", "bid"}.
    std::vector<std::pair<std::string, std::string>> path_values;

    bool operator==(const NativeRequest&) const = default;
};

// The requests for one settlement date, in order. The path's {D} is the date; a path with
// {bidOffer} is asked once for "bid" and once for "offer"; a path with {P} once per settlement
// period of the date (46, 48 or 50). Each path is asked with the endpoint's query form, a window
// longer than the endpoint's limit in consecutive parts.
std::vector<NativeRequest> NativeRequests(const NativeDataset& dataset,
                                          std::chrono::sys_days settlement_date);

}  // namespace tarnwick
