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
    // from=D&to=D as dates
    dates,
    // publishTime={the midnight ending D}&range=52W: the last publication made by then
    published_by_end,
    // settlementDateFrom=D&settlementPeriodFrom=1&settlementDateTo=D&settlementPeriodTo=50
    settlement_dates_and_periods,
    // from=D&to={D+1} as dates, for an endpoint whose `to` may not be included
    dates_through_next_day,
    // No query: the path alone names what is asked, e.g. with its {D} segment, or a whole list
    path_only,
};

struct InsightsEndpoint {
    std::string_view path;  // under the API's base address
    InsightsQuery query = InsightsQuery::settlement_periods;
    // The longest date-time window the endpoint answers; a longer one is asked in parts.
    std::optional<std::chrono::hours> window_limit = std::nullopt;
    // An outturn dataset whose items carry their settlement date: its window reaches a day past
    // D, since items of D are published until after D ends, and only the items of D are kept.
    bool keeps_asked_date = false;
    // The stream endpoints answer JSON only and take no format parameter.
    bool takes_format = true;
    // The window reaches a day past D's end ({D0}..{D2}) for outturns published after their
    // period, without keeping only the items of D.
    bool reaches_next_day = false;
};

}  // namespace tarnwick
