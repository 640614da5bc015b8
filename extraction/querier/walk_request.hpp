#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace tarnwick {

// One GET of a date walk, as a source declares it.
struct WalkRequest {
    std::string url;
    // How the error of a refused answer names the request ("GET /datasets/FREQ?..."); empty when
    // the error names only the status.
    std::string shownAs = {};
    // The record type whose dataset the answer holds (BMRSData::Dataset); empty when the answer's
    // items name their own.
    std::string dataset = {};
};

// How the requests of a source are paced and tried again.
struct RequestPolicy {
    // Rest after every answer put into the queue.
    std::chrono::milliseconds pauseAfterRequest{0};
    // The waits before each further try of a throttled (429) or failing (5xx, failed transfer)
    // request; empty when the first failure ends the walk.
    std::vector<std::chrono::milliseconds> retryWaits = {};
    // The longest Retry-After that a 429 answer is granted.
    std::chrono::milliseconds maxRetryAfter = std::chrono::seconds{60};
};

// What a source of market data contributes to the walk; everything else is the walk's own.
struct RequestSource {
    // The requests for one settlement date (midnight UTC), in the order they are sent.
    std::function<std::vector<WalkRequest>(std::chrono::sys_seconds settlementDate)> requestsFor;
    RequestPolicy policy;
    // Lines shown before the walk's header, such as record types the source cannot serve.
    std::vector<std::string> notices = {};
};

}  // namespace tarnwick
