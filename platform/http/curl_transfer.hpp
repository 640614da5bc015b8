#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "platform/error.hpp"
#include "platform/http/http_client.hpp"

namespace tarnwick {

// One GET on a libcurl handle.
struct TransferRequest {
    // The address, blanks already encoded.
    std::string url;
    // The request line's target when it must differ from the address's own; empty otherwise.
    std::string request_target;
    // Whether libcurl follows redirects (up to the limit) or hands them back.
    bool follow_redirects = true;
    // The address as error texts name it.
    std::string address_for_errors;
    // Ends the transfer when a stop is requested.
    std::stop_token stop;
    // The share of a budget that a 200 body is counted against; empty without one.
    std::shared_ptr<BudgetHold> body_hold = nullptr;
};

// The most of a refused request's body (a 4xx answer) that is read: enough for an error text.
inline constexpr std::size_t kRefusalBodyLimit = 16 * 1024;

// The head of the final response: its status, its Location header when it has one, and the wait
// its Retry-After asks for when that header can be read (see ParseRetryAfter).
struct TransferOutcome {
    long status = 0;
    std::string location;
    std::optional<std::chrono::seconds> retry_after = {};
    // For a 4xx answer, the start of its body: what the server said about the request.
    std::string refusal = {};
    // The request's share of a budget, for a 200 body.
    std::shared_ptr<BudgetHold> body_hold = nullptr;
};

// Sends the GET. A 200 body goes to `sink`, each chunk counted against the request's share of a
// budget (if any), which the outcome then carries; a 4xx body is kept in the outcome, up to
// kRefusalBodyLimit bytes and as far as it arrives; for any other status the transfer ends as
// soon as the head is known, without reading the body. Fails when no response head arrives, when
// the 200 body cannot be read to its end, with the sink's own error, of kind too_large when the
// body is larger than the limits allow, or, of kind cancelled, when a stop is requested before or
// during the transfer.
Result<TransferOutcome> PerformGet(CURL* handle, const HttpLimits& limits,
                                   const TransferRequest& request, const BodySink& sink);

}  // namespace tarnwick
