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
struct BMRSData {
    std::string Service;
    PiecedText Data;
    // Where the response stands in its walk, and for an Insights response the dataset it holds.
    ResponseTag tag = {};
    // For an Insights response that reaches past the settlement date it was asked for, that
    // date: only its items are stored.
    std::optional<std::chrono::sys_days> KeptDate = {};
    // The values the request path was given for its parameters, e.g. {"bidOffer", "bid"}: a
    // native column may hold one.
    std::vector<std::pair<std::string, std::string>> PathValues = {};
};

}  // namespace tarnwick
