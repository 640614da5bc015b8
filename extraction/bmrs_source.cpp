/*
 * Describes the legacy BMRS API as a source of requests. For a settlement date, the source's
 * function picks one of two builders by the query's range flag and returns finished addresses in
 * the order to ask them. Nothing is sent here; the pause travels along in the policy.
 */
#include "extraction/bmrs_source.hpp"

#include <fmt/format.h>

#include <vector>

#include "extraction/bmrs_request.hpp"
#include "model/time/date_text.hpp"

namespace tarnwick {
namespace {

// A Great Britain date has 48 half-hours, 46 when the clocks go forward and 50 when they go back.
// Asking for 50 covers the longest date.
constexpr int kSettlementPeriodsPerDate = 50;

std::vector<WalkRequest> AllSettlementPeriods(const BmrsQuery& query,
                                              std::chrono::sys_seconds settlement_date) {
    const std::string settlement_date_string = SettlementDateText(settlement_date);
    std::vector<WalkRequest> requests;
    for (int period = 1; period <= kSettlementPeriodsPerDate; ++period) {
        const QueryParams query_params{{"SettlementDate", settlement_date_string},
                                       {"SettlementPeriod", fmt::format("{}", period)}};
        requests.push_back(
            {BmrsUrl(query.base_url, query.service_name, query.api_key, query_params)});
    }
    return requests;
}

std::vector<WalkRequest> SettlementDatetimeRange(const BmrsQuery& query,
                                                 std::chrono::sys_seconds settlement_date) {
    const QueryParams query_params{
        {query.range_query_params.from, SettlementDateTimeText(settlement_date)},
        {query.range_query_params.to,
         SettlementDateTimeText(settlement_date + std::chrono::days{1})}};
    return {{BmrsUrl(query.base_url, query.service_name, query.api_key, query_params)}};
}

}  // namespace

RequestSource BmrsSource(const BmrsQuery& query, std::chrono::milliseconds pause) {
    // The function holds its own copy of the query, since it may be called after the caller's
    // object is gone.
    return RequestSource{
        .requests_for =
            [query](std::chrono::sys_seconds settlement_date) {
                return query.is_date_time_range_based
                           ? SettlementDatetimeRange(query, settlement_date)
                           : AllSettlementPeriods(query, settlement_date);
            },
        .policy = RequestPolicy{.pause_after_request = pause},
    };
}

}  // namespace tarnwick
