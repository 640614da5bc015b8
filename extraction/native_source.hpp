#pragma once

#include <string>
#include <vector>

#include "extraction/walk_request.hpp"
#include "model/native_dataset.hpp"

namespace tarnwick {

// The BMRS Insights API as a source of the walk into the native tables of `datasets`. Per date:
// each dataset's requests (NativeRequests), in order, each answer named by its table
// ("insights.agpt"). Tried again and refused as InsightsSource's requests are.
RequestSource NativeSource(const std::vector<const NativeDataset*>& datasets,
                           const std::string& base_url);

}  // namespace tarnwick
