#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "extraction/querier/walk_request.hpp"

namespace tarnwick {

// The BMRS Insights API as a source of the walk, for the catalogue record types `messages`. Per
// date: one request per record type, in their order; record types that Insights does not serve
// are named in the walk's notices and left out; the weekly forecasts that are not dated are asked
// once, with `firstDate`. Requests follow each other without a pause; a 429 answer is tried again
// after its Retry-After (at most 60 s) or else after 1, 2, 4 s, a 5xx answer or a failed transfer
// after 1, 2, 4 s.
RequestSource InsightsSource(const std::vector<std::string>& messages, const std::string& baseUrl,
                             std::chrono::sys_seconds firstDate);

}  // namespace tarnwick
