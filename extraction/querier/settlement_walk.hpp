#pragma once

#include <chrono>
#include <functional>
#include <iostream>
#include <stop_token>
#include <string>

#include "extraction/querier/bmrs_data.hpp"
#include "extraction/querier/bmrs_request.hpp"
#include "platform/bounded_queue.hpp"
#include "platform/error.hpp"
#include "settings/settings.hpp"
#include "utils/cli/cli_args.hpp"
#include "utils/config/service_config.hpp"

namespace tarnwick {

// Rest after every successful request, so that a run stays well inside what the BMRS API
// tolerates from one client.
inline constexpr std::chrono::milliseconds kPauseAfterRequest{settings::kPauseAfterRequestMs};

// What the walk talks to. The program uses the defaults and the run's stop signal; tests and
// benchmarks shorten the pause, capture the progress output and point the requests at a server on
// loopback.
struct ExtractionOptions {
    BmrsEndpoint endpoint;
    std::chrono::milliseconds pauseAfterRequest = kPauseAfterRequest;
    std::ostream* progress = &std::cout;
    // Ends a running request or pause at once; the walk then returns an error of kind cancelled.
    std::stop_token stop;
    // Whether the progress stream is a console: the progress line is then rewritten in place
    // after each date with cursor sequences. Otherwise the walk writes only its header.
    bool progressLine = true;
    // Added after the percentage of the progress line, given the share of dates done (0 to 1);
    // empty: nothing.
    std::function<std::string(double done)> progressDetail = nullptr;
};

// The extraction stage: walks every settlement date from the start up to, not including, the
// end, putting each response into `rawData` as it arrives (tagged with its date and the number of
// responses of that date), with a progress line under a header.
// Stops at the first failure and returns it. Never closes the queue.
Status ExtractElexonData(const CliArgs& cliArgs, BoundedQueue<BMRSData>& rawData,
                         const ExtractionOptions& options = ExtractionOptions{});

// Requests settlement periods 1 to 50 of one date, in order.
Status getDataForAllSettlementPeriods(const std::string& serviceName, const std::string& apiKey,
                                      UtcTime settlementDate, BoundedQueue<BMRSData>& rawData,
                                      const ExtractionOptions& options = ExtractionOptions{});

// Requests one date as a date-time range from its midnight to the next.
Status getDataForSettlementDatetimeRange(const std::string& serviceName, const std::string& apiKey,
                                         const RangeQueryParams& rangeQueryParams,
                                         UtcTime settlementDate, BoundedQueue<BMRSData>& rawData,
                                         const ExtractionOptions& options = ExtractionOptions{});

}  // namespace tarnwick
