#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/response_tag.hpp"
#include "platform/pieced_text.hpp"

namespace tarnwick {

// One raw response: the service it was requested for and its whole, plain body.
struct RawResponse {
    std::string service;
    PiecedText body;
    // Where the response stands in its walk, and for an Insights response the dataset it holds.
    ResponseTag tag = {};
    // For an Insights response that reaches past the settlement date it was asked for, that
    // date: only its items are stored.
    std::optional<std::chrono::sys_days> kept_date = {};
    // The values the request path was given for its parameters, e.g. {"bidOffer", "bid"}: a
    // native column may hold one.
    std::vector<std::pair<std::string, std::string>> path_values = {};
};

}  // namespace tarnwick
