/*
 * Builds the path and query of each request that asks an endpoint for one settlement date.
 * WindowNames gives a template for the query forms asked by date-times, whose window is split to
 * the endpoint's limit; the remaining forms get one query from DateQuery. Both routes meet in a
 * loop that adds the format parameter and joins query to path. NativeRequests calls the overload
 * with an explicit path, once it has filled in the path's parameters.
 */
#include "extraction/insights_request.hpp"

#include <fmt/format.h>

#include "extraction/insights_window.hpp"
#include "model/time/date_text.hpp"

namespace tarnwick {
namespace {

using enum InsightsQuery;

// The query's names of a window's two ends, or null for a query without a window.
const char* WindowNames(InsightsQuery query) {
    switch (query) {
        case measurement_window:
            return "measurementDateTimeFrom={}&measurementDateTimeTo={}";
        case publish_window:
            return "publishDateTimeFrom={}&publishDateTimeTo={}";
        case time_window:
            return "from={}&to={}";
        default:
            return nullptr;
    }
}

std::string DateQuery(const InsightsEndpoint& endpoint, std::chrono::sys_days date) {
    const std::string day = DateText(date);
    switch (endpoint.query) {
        case settlement_periods:
            // Period 50 is the last one of the 25-hour day when the clocks go back, so 1 to 50
            // covers a date of any length.
            return fmt::format("from={}&to={}&settlementPeriodFrom=1&settlementPeriodTo=50", day,
                               day);
        case settlement_dates:
            return fmt::format("settlementDateFrom={}&settlementDateTo={}", day, day);
        case settlement_dates_and_periods:
            return fmt::format(
                "settlementDateFrom={}&settlementPeriodFrom=1&settlementDateTo={}&"
                "settlementPeriodTo=50",
                day, day);
        case dates:
            // The end is the next day here: 2024-04-30 gives from=2024-04-30&to=2024-05-01.
            return fmt::format("from={}&to={}", day, DateText(date + std::chrono::days{1}));
        default:
            // An empty query makes InsightsRequests send the path alone, or with format=json as
            // its only parameter.
            return {};
    }
}

}  // namespace

std::vector<InsightsRequest> InsightsRequests(const InsightsDataset& dataset,
                                              std::chrono::sys_days settlement_date) {
    return InsightsRequests(dataset.endpoint, dataset.endpoint.path, settlement_date);
}

std::vector<InsightsRequest> InsightsRequests(const InsightsEndpoint& endpoint,
                                              std::string_view path,
                                              std::chrono::sys_days settlement_date) {
    std::vector<std::string> queries;
    if (const char* names = WindowNames(endpoint.query)) {
        const std::chrono::sys_days last = endpoint.LastDayAsked(settlement_date);
        // Each part becomes one query, in time order. A single 25-hour date under a 24-hour limit
        // gives two, of 24 hours and 1 hour.
        for (const InsightsWindow& part :
             SplitWindow(GreatBritainDays(settlement_date, last), endpoint.window_limit)) {
            queries.push_back(fmt::format(fmt::runtime(names), InsightsTimeText(part.from),
                                          InsightsTimeText(part.to)));
        }
    } else {
        queries.push_back(DateQuery(endpoint, settlement_date));
    }
    std::vector<InsightsRequest> requests;
    for (std::string& query : queries) {
        if (endpoint.takes_format) {
            query += query.empty() ? "format=json" : "&format=json";
        }
        requests.push_back(
            {query.empty() ? std::string(path) : fmt::format("{}?{}", path, query),
             endpoint.keeps_asked_date ? std::optional{settlement_date} : std::nullopt});
    }
    return requests;
}

}  // namespace tarnwick
