#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <iostream>
#include <string>
#include <string_view>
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
    // Requests in flight at once, spread over the dates and record types in their order.
    std::size_t parallel = 1;
    // A record type and date that is not asked for (already loaded); empty: every one is.
    std::function<bool(std::string_view recordType, std::chrono::sys_days date)> leaveOut = nullptr;
    // Told of each date whose every request was left out, before the first request.
    std::function<void(std::chrono::sys_days date)> dateLeftOut = nullptr;
    // Whether the progress stream is a console: the progress line is then rewritten in place
    // after each date with cursor sequences. Otherwise the walk writes only its header and the
    // names of record types without a dataset.
    bool progressLine = true;
    // Added after the percentage of the progress line, given the share of dates done (0 to 1);
    // empty: nothing.
    std::function<std::string(double done)> progressDetail = nullptr;
};

// The extraction stage for the Insights API: for every settlement date from the start up to, not
// including, the end, one request per record type of `messages` (in their order), each response
// into `rawData` as it arrives, tagged with its date and the number of responses of that date,
// with the same header and progress line as the BMRS walk. Up to `parallel` requests are in
// flight; the first to fail for good stops the others and ends the walk. Record
// types that Insights does not serve are named on the progress stream before the header and left
// out; the weekly forecasts that are not dated are asked once, with the first date.
//
// A 429 answer holds back every request of the walk for its Retry-After (at most maxRetryAfter)
// or else the next of retryWaits, then is tried again; a 5xx answer or a failed transfer after the
// next of retryWaits. Each wait is logged and ends at once when the run is cancelled. When the
// tries are used up, or on any other status, the walk ends with an error naming the service, the
// path and the status.
Status ExtractInsightsData(const CliArgs& cliArgs, const std::vector<std::string>& messages,
                           BoundedQueue<BMRSData>& rawData,
                           const InsightsExtractionOptions& options);

}  // namespace tarnwick
