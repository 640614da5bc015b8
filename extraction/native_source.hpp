#pragma once

#include <string>
#include <vector>

#include "extraction/native_request.hpp"
#include "extraction/walk_request.hpp"
#include "model/native_dataset.hpp"

namespace tarnwick {

// The walk's request for `request` at `base_url`, shown by its target, its answer named as
// `table`'s.
WalkRequest NativeWalkRequest(const std::string& base_url, NativeRequest request,
                              std::string table);

// The BMRS Insights API as a source of the walk into the native tables of `datasets`. Per date:
// each dataset's requests (NativeRequests), in order, each answer named by its table
// ("insights.agpt"). Tried again and refused as InsightsSource's requests are.
RequestSource NativeSource(const std::vector<const NativeDataset*>& datasets,
                           const std::string& base_url);

}  // namespace tarnwick
