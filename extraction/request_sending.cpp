/*
 * Turns one planned request into a tagged-ready response or a final error by looping over tries.
 * Each pass waits out the shared pause if there is one, sends the GET and sorts the outcome into
 * success, cancellation, final failure or another try. The policy's list of waits sets both the
 * delays and the number of tries.
 */
#include "extraction/request_sending.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "platform/log.hpp"
#include "platform/sleep.hpp"

namespace tarnwick {
namespace {

// An oversized answer would be just as large next time, so it is final, as are statuses such as
// 404; 429, 5xx and other transfer errors may pass.
bool IsWorthAnotherTry(const Result<HttpResponse>& response) {
    if (!response) {
        return response.error().kind() != ErrorKind::too_large;
    }
    return response->status == 429 || response->status >= 500;
}

Error Refused(const WalkRequest& request, const RequestPolicy& policy, const HttpResponse& answer) {
    std::string refusal = fmt::format("error status was {} instead of 200", answer.status);
    if (answer.status >= 400 && answer.status < 500 && policy.refusal_text) {
        if (const std::string said = policy.refusal_text(answer.body.Joined()); !said.empty()) {
            refusal += ": " + said;
        }
    }
    if (request.shown_as.empty()) {
        return Error(std::move(refusal));
    }
    return Error(fmt::format("{}: {}", request.shown_as, refusal));
}

}  // namespace

Result<RawResponse> SendWalkRequest(HttpClient& client, const WalkRequest& request,
                                    const RequestPolicy& policy, const std::string& service_name,
                                    std::stop_token stop, SharedPause* throttled) {
    for (std::size_t retry = 0;; ++retry) {
        if (throttled != nullptr && !throttled->WaitOut(stop)) {
            return Error("the data run was cancelled", ErrorKind::cancelled);
        }
        Result<HttpResponse> response = client.Get(request.url, stop);
        if (response && response->status == 200) {
            RawResponse data{service_name,
                             std::move(response->body),
                             {.dataset = request.dataset},
                             request.kept_date};
            data.path_values = request.path_values;
            return data;
        }
        // Checked before the retry decision, because IsWorthAnotherTry would count a cancelled
        // transfer as worth repeating.
        if (!response && response.error().kind() == ErrorKind::cancelled) {
            return response.error();
        }
        Error failure = response ? Refused(request, policy, *response) : response.error();
        // With two waits in the policy, tries 0 and 1 may be followed by another and try 2 returns
        // its failure: three requests at most.
        if (!IsWorthAnotherTry(response) || retry >= policy.retry_waits.size()) {
            return failure;
        }
        std::chrono::milliseconds wait = policy.retry_waits[retry];
        const bool is_throttled = response && response->status == 429;
        if (is_throttled && response->retry_after) {
            // The server's wait replaces the scheduled one, even when shorter: 90 s under a 60 s
            // limit becomes 60 s.
            wait =
                std::min<std::chrono::milliseconds>(*response->retry_after, policy.max_retry_after);
        }
        log::Print(fmt::format("{}; trying again in {:.3g} s", failure.text(),
                               std::chrono::duration<double>(wait).count()));
        // No sleep here: the WaitOut at the top of the next pass does the waiting.
        if (is_throttled && throttled != nullptr) {
            throttled->Extend(wait);
        } else if (!SleepUnlessStopped(wait, stop)) {
            return Error("the data run was cancelled", ErrorKind::cancelled);
        }
    }
}

}  // namespace tarnwick
