#pragma once

#include <chrono>
#include <string>

#include "extraction/walk_request.hpp"
#include "model/bmrs_services.hpp"
#include "settings/settings.hpp"

namespace tarnwick {

// Rest after every successful request, so that a run stays well inside what the BMRS API
// tolerates from one client.
inline constexpr std::chrono::milliseconds kPauseAfterRequest{settings::kPauseAfterRequestMs};

// What the legacy BMRS API is asked for one service.
struct BmrsQuery {
    std::string service_name;
    std::string api_key;
    bool is_date_time_range_based = false;
    RangeQueryParams range_query_params;  // used only when isDateTimeRangeBased
    std::string base_url = settings::kBmrsBaseUrl;
};

// The legacy BMRS API as a source of the walk. Per date: settlement periods 1 to 50 in order
// ("SettlementDate" and "SettlementPeriod"), or for date-time-range services one request from the
// date's midnight to the next under the catalogue's From and To names. Each successful request is
// followed by `pause`; the first failure ends the walk.
RequestSource BmrsSource(const BmrsQuery& query,
                         std::chrono::milliseconds pause = kPauseAfterRequest);

}  // namespace tarnwick
