#pragma once

// The requests of the BMRS Insights API: which endpoint serves each catalogue record type and
// how a settlement date is asked of it.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// How an endpoint takes a settlement date D.
enum class InsightsQuery {
    // from=D&to=D&settlementPeriodFrom=1&settlementPeriodTo=50&format=json
    settlement_periods,
    // the same without format=json: the stream endpoints answer JSON only
    settlement_periods_stream,
    // measurementDateTimeFrom={D 00:00}&measurementDateTimeTo={D+1 00:00}&format=json
    measurement_window,
    // settlementDateFrom=D&settlementDateTo=D&format=json
    settlement_dates,
    // publishDateTimeFrom={D 00:00}&publishDateTimeTo={D+1 00:00}&format=json
    publish_window,
    // from={D 00:00}&to={D+1 00:00}&format=json
    from_to_window,
    // range=52W&format=json, asked once per run whatever the dates
    weekly_range,
};

struct InsightsEndpoint {
    std::string_view message;  // the record type as the service catalogue lists it
    std::string_view path;     // under the API's base address
    InsightsQuery query;
};

// The endpoints of every catalogue record type that the Insights API serves.
const std::vector<InsightsEndpoint>& InsightsEndpoints();

// The endpoint of a record type, or null when Insights has no dataset for it.
const InsightsEndpoint* FindInsightsEndpoint(std::string_view message);

// "2024-04-30T23:00:00Z": midnight starting the settlement date on the Great Britain clock, in
// UTC, as the Insights API takes date-times.
std::string InsightsMidnightText(std::chrono::sys_days settlementDate);

// Path and query of the request for one settlement date, e.g.
// "/datasets/FREQ?measurementDateTimeFrom=2024-04-30T23:00:00Z&measurementDateTimeTo=...".
std::string InsightsTarget(const InsightsEndpoint& endpoint, std::chrono::sys_days settlementDate);

}  // namespace tarnwick
