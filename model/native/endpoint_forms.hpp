#pragma once

// The endpoint forms most native datasets share.

#include <string_view>

#include "model/insights_endpoint.hpp"

namespace tarnwick {

// Every settlement period of D, from a stream that answers a bare array.
constexpr InsightsEndpoint PeriodStream(std::string_view path) {
    return {.path = path, .query = InsightsQuery::settlement_periods, .takes_format = false};
}

// What was published during D, from a stream.
constexpr InsightsEndpoint PublishStream(std::string_view path) {
    return {.path = path, .query = InsightsQuery::publish_window, .takes_format = false};
}

// An outturn published after its period: the publication window runs to the end of D+1, so
// that every item of D arrives when D is loaded.
constexpr InsightsEndpoint OutturnStream(std::string_view path) {
    return {.path = path,
            .query = InsightsQuery::publish_window,
            .takes_format = false,
            .reaches_next_day = true};
}

}  // namespace tarnwick
