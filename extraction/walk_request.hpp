#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick {

// One GET of a date walk, as a source declares it.
struct WalkRequest {
    std::string url;
    // How the error of a refused answer names the request ("GET /datasets/FREQ?..."); empty when
    // the error names only the status.
    std::string shown_as = {};
    // The record type whose dataset the answer holds (ResponseTag::dataset); empty when the
    // answer's items name their own.
    std::string dataset = {};
    // When set, only the answer's items of this settlement date are stored
    // (RawResponse::kept_date).
    std::optional<std::chrono::sys_days> kept_date = {};
    // The values given to the path's parameters (RawResponse::path_values).
    std::vector<std::pair<std::string, std::string>> path_values = {};
};

// How the requests of a source are paced and tried again.
struct RequestPolicy {
    // Rest after every answer put into the queue.
    std::chrono::milliseconds pause_after_request{0};
    // The waits before each further try of a throttled (429) or failing (5xx, failed transfer)
    // request; empty when the first failure ends the walk.
    std::vector<std::chrono::milliseconds> retry_waits = {};
    // The longest Retry-After that a 429 answer is granted.
    std::chrono::milliseconds max_retry_after = std::chrono::seconds{60};
    // What a refused (4xx) answer's body says, for its error text; empty when it says nothing
    // worth showing. Unset when the source's refusals carry no such text.
    std::function<std::string(std::string_view body)> refusal_text = {};
};

// What a source of market data contributes to the walk; everything else is the walk's own.
struct RequestSource {
    // The requests for one settlement date (midnight UTC), in the order they are sent.
    std::function<std::vector<WalkRequest>(std::chrono::sys_seconds settlement_date)> requests_for;
    RequestPolicy policy;
    // Lines shown before the walk's header, such as record types the source cannot serve.
    std::vector<std::string> notices = {};
};

}  // namespace tarnwick
