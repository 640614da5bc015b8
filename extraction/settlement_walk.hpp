#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <iostream>
#include <stop_token>
#include <string>
#include <string_view>

#include "extraction/walk_request.hpp"
#include "model/raw_response.hpp"
#include "platform/bounded_queue.hpp"
#include "platform/error.hpp"
#include "platform/http/http_client.hpp"

namespace tarnwick {

// The settlement dates of one walk and the service they are asked for.
struct WalkRange {
    std::string service_name;
    std::chrono::sys_seconds start{};  // midnight UTC of the first date
    std::chrono::sys_seconds end{};    // exclusive: midnight UTC after the last date
};

// What the walk talks to. The program uses the shared client, the console and the run's stop
// signal; tests point the client at a server on loopback and capture the progress output.
struct WalkOptions {
    HttpClient* client = &SharedHttpClient();
    std::ostream* progress = &std::cout;
    // Ends a running transfer or wait at once; the walk then returns an error of kind cancelled.
    std::stop_token stop = {};
    // Requests in flight at once, taken in the walk's order, dates after dates.
    std::size_t parallel = 1;
    // A record type and date that is not asked for (already loaded); empty: every request is.
    // Requests without a dataset are always sent.
    std::function<bool(std::string_view dataset, std::chrono::sys_days date)> leave_out = nullptr;
    // Told of each date none of whose requests is sent, before the first request.
    std::function<void(std::chrono::sys_days date)> date_left_out = nullptr;
    // Whether the progress stream is a console: the walk then marks where the progress line
    // starts, under its header, for whoever counts what is stored to draw it there.
    bool progress_line = true;
};

// The extraction stage of either source: for every settlement date from the start up to, not
// including, the end, sends the source's requests for that date in order and puts each answer
// into `raw_data` as it arrives, after a header. Each answer carries its ResponseTag: its dataset,
// its date and how many answers that date and that dataset have. Up to `parallel` requests are in
// flight; a throttled answer holds back every request. Requests are paced and tried again as the
// source's policy says; the first request that still fails stops the others and ends the walk
// with "error extracting data for: <service>: <cause>". Never closes the queue.
Status WalkSettlementDates(const WalkRange& range, const RequestSource& source,
                           BoundedQueue<RawResponse>& raw_data, const WalkOptions& options = {});

}  // namespace tarnwick
