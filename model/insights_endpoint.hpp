#pragma once

// Where an Insights dataset is asked for and how: its path, the form of its query for one
// settlement date, and the longest window it answers at once.

#include <chrono>
#include <optional>
#include <string_view>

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
    // from=D&to=D+1 as dates: the answer holds D whether or not `to` is included
    dates,
    // settlementDateFrom=D&settlementPeriodFrom=1&settlementDateTo=D&settlementPeriodTo=50
    settlement_dates_and_periods,
    // No query: the path alone names what is asked, e.g. with its {D} segment, or a whole list
    path_only,
};

// How `follow` keeps a dataset current.
enum class FollowPoll {
    // As the query form says: a publish window is followed by publication time, a measurement or
    // time window and settlement periods by event time, settlement dates and dates by date.
    as_query_implies,
    // Ask from the cursor, less an overlap for items indexed late, to now; the cursor moves to
    // the greatest publishTime seen.
    publication_time,
    // Ask again a window around now: the previous and current periods, and the hours ahead where
    // data is submitted ahead.
    event_time,
    // Ask again today and yesterday, which the later settlement runs revise.
    settlement_date,
    // As settlement_date, and at each safety poll also the earlier days that the later
    // settlement runs revise: for the results of the settlement calculations, which hold only
    // the latest run of a day or carry its run type.
    settlement_runs,
};

struct InsightsEndpoint {
    std::string_view path;  // under the API's base address
    InsightsQuery query = InsightsQuery::settlement_periods;
    // The longest date-time window the endpoint answers; a longer one is asked in parts.
    std::optional<std::chrono::hours> window_limit = std::nullopt;
    // A dataset whose items carry the date they are of, asked a day past D, of whose answer only
    // the items of D are kept: an outturn dataset, whose items of D are published until after D
    // ends, and TEMP, whose `to` may not be included.
    bool keeps_asked_date = false;
    // The stream endpoints answer JSON only and take no format parameter.
    bool takes_format = true;
    FollowPoll follow = FollowPoll::as_query_implies;
    // The window reaches a day past D's end ({D0}..{D2}) for outturns published after their
    // period, without keeping only the items of D.
    bool reaches_next_day = false;
    // The last day whose window the requests for D reach: D, or D+1 when the window reaches
    // past D.
    std::chrono::sys_days LastDayAsked(std::chrono::sys_days date) const {
        return date + std::chrono::days{keeps_asked_date || reaches_next_day ? 1 : 0};
    }
};

// The way `follow` polls the endpoint, with as_query_implies resolved.
inline FollowPoll FollowPollOf(const InsightsEndpoint& endpoint) {
    if (endpoint.follow != FollowPoll::as_query_implies) {
        return endpoint.follow;
    }
    switch (endpoint.query) {
        case InsightsQuery::publish_window:
            return FollowPoll::publication_time;
        case InsightsQuery::measurement_window:
        case InsightsQuery::time_window:
        case InsightsQuery::settlement_periods:
            return FollowPoll::event_time;
        default:
            return FollowPoll::settlement_date;
    }
}

}  // namespace tarnwick
