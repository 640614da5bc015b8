#include "extraction/querier/insights_walk.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "extraction/querier/insights_refusal.hpp"
#include "extraction/querier/insights_request.hpp"
#include "platform/log.hpp"
#include "utils/time/date_text.hpp"

namespace tarnwick {
namespace {

constexpr std::size_t kMostTries = 4;

void Show(std::ostream& out, const std::string& text) {
    out << text;
    out.flush();
}

// Sleeps for `wait` unless the run is cancelled first; false when it was.
bool WaitUnlessCancelled(std::chrono::milliseconds wait, std::stop_token cancel) {
    std::mutex lock;
    std::condition_variable_any never;
    std::unique_lock held(lock);
    never.wait_for(held, cancel, wait, [] { return false; });
    return !cancel.stop_requested();
}

bool IsWorthAnotherTry(const Result<HttpResponse>& response) {
    return !response || response->status == 429 || response->status >= 500;
}

// One GET, tried again while the answer is throttled, a server fault or a failed transfer.
Result<std::string> GetWithRetries(const std::string& target,
                                   const InsightsExtractionOptions& options,
                                   std::stop_token cancel) {
    for (std::size_t tries = 1;; ++tries) {
        Result<HttpResponse> response = options.client->Get(options.baseUrl + target);
        if (response && response->status == 200) {
            return std::move(response->body);
        }
        const std::string failure =
            response ? InsightsStatusFailure(target, response->status, response->body)
                     : response.error().text();
        const std::size_t retry = tries - 1;
        if (!IsWorthAnotherTry(response) || tries == kMostTries ||
            retry >= options.retryWaits.size()) {
            return Error(failure);
        }
        std::chrono::milliseconds wait = options.retryWaits[retry];
        if (response && response->status == 429 && response->retryAfter) {
            wait =
                std::min<std::chrono::milliseconds>(*response->retryAfter, options.maxRetryAfter);
        }
        log::Print(fmt::format("{}; trying again in {:.3g} s", failure,
                               std::chrono::duration<double>(wait).count()));
        if (!WaitUnlessCancelled(wait, cancel)) {
            return Error("the data run was cancelled", ErrorKind::cancelled);
        }
    }
}

}  // namespace

Status ExtractInsightsData(const CliArgs& cliArgs, const std::vector<std::string>& messages,
                           BoundedQueue<BMRSData>& rawData,
                           const InsightsExtractionOptions& options) {
    using Hours = std::chrono::duration<double, std::ratio<3600>>;
    const double numberOfDays =
        Hours{cliArgs.EndSettlementDate - cliArgs.StartSettlementDate}.count() / 24;
    std::ostream& out = *options.progress;

    std::vector<const InsightsEndpoint*> endpoints;
    for (const std::string& message : messages) {
        const InsightsEndpoint* endpoint = FindInsightsEndpoint(message);
        if (endpoint == nullptr) {
            Show(out, fmt::format("{} has no Insights dataset\n", message));
        } else {
            endpoints.push_back(endpoint);
        }
    }

    Show(out, fmt::format("'{}' from '{}' to '{}'\n", cliArgs.ServiceName,
                          UtcTimestampText(cliArgs.StartSettlementDate),
                          UtcTimestampText(cliArgs.EndSettlementDate)));
    Show(out, "\033[s");

    double daysCompleted = 0;
    for (UtcTime settlementDate = cliArgs.StartSettlementDate;
         settlementDate < cliArgs.EndSettlementDate; settlementDate += std::chrono::days{1}) {
        const auto day = std::chrono::floor<std::chrono::days>(settlementDate);
        for (const InsightsEndpoint* endpoint : endpoints) {
            for (InsightsRequest& request : InsightsRequests(*endpoint, day)) {
                Result<std::string> body =
                    GetWithRetries(request.target, options, rawData.CancelToken());
                if (!body) {
                    if (body.error().kind() == ErrorKind::cancelled) {
                        return body.error();
                    }
                    return Wrap(fmt::format("error extracting data for: {}", cliArgs.ServiceName),
                                body.error());
                }
                BMRSData response{cliArgs.ServiceName, std::move(body).value(),
                                  std::string{endpoint->message}, request.keptDate};
                if (Status cancelled = rawData.Push(std::move(response))) {
                    return cancelled;
                }
            }
        }
        daysCompleted += 1;
        Show(out, fmt::format("\033[u\033[K{:.1f}%", daysCompleted / numberOfDays * 100));
    }
    Show(out, "\n");
    return kOk;
}

}  // namespace tarnwick
