#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/pieced_text.hpp"

namespace tarnwick {

// One raw response: the service it was requested for and its whole, plain body.
struct BMRSData {
    std::string Service;
    PiecedText Data;
    // For an Insights response, the catalogue record type whose dataset the body holds; empty for
    // a BMRS response, whose items name their own record type.
    std::string Dataset = {};
    // For an Insights response that reaches past the settlement date it was asked for, that
    // date: only its items are stored.
    std::optional<std::chrono::sys_days> KeptDate = {};
    // The settlement date the response answers, and how many responses the walk asks for that
    // date in all: the date is complete once that many are stored.
    std::optional<std::chrono::sys_days> SettlementDate = {};
    std::size_t ResponsesOfDate = 0;
    // How many of those are asked for this response's dataset (two windows of a 25-hour day).
    std::size_t ResponsesOfDataset = 0;
    // The values the request path was given for its parameters, e.g. {"bidOffer", "bid"}: a
    // native column may hold one.
    std::vector<std::pair<std::string, std::string>> PathValues = {};
};

}  // namespace tarnwick
