#include "extraction/bmrs_source.hpp"

#include <fmt/format.h>

#include <vector>

#include "extraction/bmrs_request.hpp"
#include "model/time/date_text.hpp"

namespace tarnwick {
namespace {

constexpr int kSettlementPeriodsPerDate = 50;

std::vector<WalkRequest> AllSettlementPeriods(const BmrsQuery& query,
                                              std::chrono::sys_seconds settlementDate) {
    const std::string settlementDateString = SettlementDateText(settlementDate);
    std::vector<WalkRequest> requests;
    for (int period = 1; period <= kSettlementPeriodsPerDate; ++period) {
        const QueryParams queryParams{{"SettlementDate", settlementDateString},
                                      {"SettlementPeriod", fmt::format("{}", period)}};
        requests.push_back({BmrsUrl(query.baseUrl, query.serviceName, query.apiKey, queryParams)});
    }
    return requests;
}

std::vector<WalkRequest> SettlementDatetimeRange(const BmrsQuery& query,
                                                 std::chrono::sys_seconds settlementDate) {
    const QueryParams queryParams{
        {query.rangeQueryParams.from, SettlementDateTimeText(settlementDate)},
        {query.rangeQueryParams.to, SettlementDateTimeText(settlementDate + std::chrono::days{1})}};
    return {{BmrsUrl(query.baseUrl, query.serviceName, query.apiKey, queryParams)}};
}

}  // namespace

RequestSource BmrsSource(const BmrsQuery& query, std::chrono::milliseconds pause) {
    return RequestSource{
        .requests_for =
            [query](std::chrono::sys_seconds settlementDate) {
                return query.isDateTimeRangeBased ? SettlementDatetimeRange(query, settlementDate)
                                                  : AllSettlementPeriods(query, settlementDate);
            },
        .policy = RequestPolicy{.pause_after_request = pause},
    };
}

}  // namespace tarnwick
