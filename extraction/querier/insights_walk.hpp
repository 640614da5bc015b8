#pragma once

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "extraction/querier/bmrs_data.hpp"
#include "platform/bounded_queue.hpp"
#include "platform/error.hpp"
#include "platform/http/http_client.hpp"
#include "utils/cli/cli_args.hpp"

namespace tarnwick {

// Where Insights requests go and how failed ones are tried again. The program uses the
// defaults but for the base address; tests shorten the waits and capture the output.
struct InsightsExtractionOptions {
    std::string baseUrl;
    HttpClient* client = &SharedHttpClient();
    // The waits before the second, third and fourth try of a request.
    std::vector<std::chrono::milliseconds> retryWaits = {
        std::chrono::seconds{1}, std::chrono::seconds{2}, std::chrono::seconds{4}};
    // The longest Retry-After that a 429 answer is granted.
    std::chrono::milliseconds maxRetryAfter = std::chrono::seconds{60};
    std::ostream* progress = &std::cout;
};

// The extraction stage for the Insights API: for every settlement date from the start up to, not
// including, the end, the requests of each record type of `messages` (in their order), each
// response into `rawData` as it arrives, with the same header and progress line as the BMRS walk.
// Record types that Insights does not serve are named on the progress stream before the header
// and left out.
//
// A 429 answer is tried again after its Retry-After (at most maxRetryAfter) or else after the
// next of retryWaits; a 5xx answer or a failed transfer after the next of retryWaits. Each wait is
// logged and ends at once when the run is cancelled. When the tries are used up, or on any other
// status, the walk ends with an error naming the service, the path and the status.
Status ExtractInsightsData(const CliArgs& cliArgs, const std::vector<std::string>& messages,
                           BoundedQueue<BMRSData>& rawData,
                           const InsightsExtractionOptions& options);

}  // namespace tarnwick
