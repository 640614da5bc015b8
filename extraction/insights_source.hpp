#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "extraction/insights_request.hpp"
#include "extraction/walk_request.hpp"

namespace tarnwick {

// How every Insights request is paced and tried again: no pause between requests; a 429 answer
// is tried again after its Retry-After (at most 60 s) or else after 1, 2, 4 s, a 5xx answer or a
// failed transfer after 1, 2, 4 s. A refused request's error says what the API's error text said.
RequestPolicy InsightsPolicy();

// The walk's request for `request` at `base_url`, shown by its target, its answer named as
// `dataset`'s.
WalkRequest InsightsWalkRequest(const std::string& base_url, InsightsRequest request,
                                std::string dataset);

// The BMRS Insights API as a source of the walk, for the catalogue record types `messages`. Per
// date: the requests of each record type (see InsightsRequests), in their order; record types that
// Insights does not serve are named in the walk's notices and left out. Requests go under
// InsightsPolicy.
RequestSource InsightsSource(const std::vector<std::string>& messages, const std::string& base_url);

}  // namespace tarnwick
