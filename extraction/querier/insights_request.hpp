#pragma once

// The requests of the BMRS Insights API: which endpoint serves each catalogue record type, how a
// settlement date is asked of it, and the longest window it answers.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// How an endpoint takes a settlement date D ("D's window" runs from the midnight starting D to
// the one ending it on the Great Britain clock, written in UTC).
enum class InsightsQuery {
    // from=D&to=D&settlementPeriodFrom=1&settlementPeriodTo=50
    settlement_periods,
    // measurementDateTimeFrom and measurementDateTimeTo over D's window
    measurement_window,
    // settlementDateFrom=D&settlementDateTo=D
    settlement_dates,
    // publishDateTimeFrom and publishDateTimeTo over D's window
    publish_window,
    // from and to as date-times over D's window
    time_window,
    // from=D&to=D as dates
    dates,
    // publishTime={the midnight ending D}&range=52W: the last publication made by then
    published_by_end,
};

struct InsightsEndpoint {
    std::string_view message;  // the record type as the service catalogue lists it
    std::string_view path;     // under the API's base address
    InsightsQuery query;
    // The stream endpoints answer JSON only and take no format parameter.
    bool takes_format = true;
    // The longest date-time window the endpoint answers; a longer one is asked in parts.
    std::optional<std::chrono::hours> window_limit = std::nullopt;
    // An outturn dataset whose items carry their settlement date: its window reaches a day past
    // D, since items of D are published until after D ends, and only the items of D are kept.
    bool keeps_asked_date = false;
};

// One request of a settlement date.
struct InsightsRequest {
    std::string target;  // path and query, e.g. "/datasets/FREQ?measurementDateTimeFrom=..."
    // When set, only the items of this settlement date are stored.
    std::optional<std::chrono::sys_days> keptDate;

    bool operator==(const InsightsRequest&) const = default;
};

// The endpoints of every catalogue record type that the Insights API serves.
const std::vector<InsightsEndpoint>& InsightsEndpoints();

// The endpoint of a record type, or null when Insights has no dataset for it.
const InsightsEndpoint* FindInsightsEndpoint(std::string_view message);

// The requests for one settlement date, in order: one, or consecutive windows within the
// endpoint's limit that together cover the date's window exactly once.
std::vector<InsightsRequest> InsightsRequests(const InsightsEndpoint& endpoint,
                                              std::chrono::sys_days settlementDate);

}  // namespace tarnwick
