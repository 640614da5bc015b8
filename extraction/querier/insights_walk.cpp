/*
 * Fetches a range of settlement dates from the Insights API and feeds the responses into a bounded
 * queue. The walk first lays out its whole request list, so that the number of responses of each
 * date is known before the first one is sent. The requests then run side by side, each with its
 * own tries but sharing one pause for throttling. A response counts towards the progress line only
 * once it is in the queue.
 */
#include "extraction/querier/insights_walk.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>

#include "extraction/querier/insights_request.hpp"
#include "extraction/querier/parallel_requests.hpp"
#include "platform/log.hpp"
#include "utils/time/date_text.hpp"

namespace tarnwick {
namespace {

// Counts the first try too. A shorter `retryWaits` lowers the limit: with one wait a request is
// tried twice. A longer one does not raise it.
constexpr std::size_t kMostTries = 4;

void Show(std::ostream& out, const std::string& text) {
    out << text;
    out.flush();
}

// Sleeps for `wait` unless the run is cancelled first; false when it was.
bool WaitUnlessCancelled(std::chrono::milliseconds wait, std::stop_token cancel) {
    // Nothing notifies `never` and the mutex is local, so only the timeout or a stop request ends
    // the wait. The predicate is constantly false, which sends a spurious wake-up back to waiting.
    std::mutex lock;
    std::condition_variable_any never;
    std::unique_lock held(lock);
    never.wait_for(held, cancel, wait, [] { return false; });
    return !cancel.stop_requested();
}

// The test for a failed transfer comes first, as there is no status to read then. Other statuses,
// such as 404, are final.
bool IsWorthAnotherTry(const Result<HttpResponse>& response) {
    return !response || response->status == 429 || response->status >= 500;
}

Error Cancelled() {
    return Error("the data run was cancelled", ErrorKind::cancelled);
}

// One GET, tried again while the answer is throttled, a server fault or a failed transfer. A
// throttled answer pauses every request of the walk through `pause`.
Result<std::string> GetWithRetries(const std::string& target,
                                   const InsightsExtractionOptions& options, SharedPause& pause,
                                   std::stop_token cancel) {
    for (std::size_t tries = 1;; ++tries) {
        // Waited out before every try, the first included, so a request that starts while another
        // one is throttled is held back as well.
        if (!pause.WaitOut(cancel)) {
            return Cancelled();
        }
        Result<HttpResponse> response = options.client->Get(options.baseUrl + target, cancel);
        if (response && response->status == 200) {
            return std::move(response->body);
        }
        // A cancelled transfer is also a failed one and would be tried again below if it were not
        // returned here.
        if (!response && response.error().kind() == ErrorKind::cancelled) {
            return response.error();
        }
        const std::string failure = response
                                        ? fmt::format("GET {}: error status was {} instead of 200",
                                                      target, response->status)
                                        : response.error().text();
        // The first failure uses `retryWaits[0]`. With the default waits, tries 1, 2 and 3 are
        // followed by 1, 2 and 4 s, and the fourth failure is returned.
        const std::size_t retry = tries - 1;
        if (!IsWorthAnotherTry(response) || tries == kMostTries ||
            retry >= options.retryWaits.size()) {
            return Error(failure);
        }
        std::chrono::milliseconds wait = options.retryWaits[retry];
        const bool throttled = response && response->status == 429;
        // The server's own wait replaces the listed one but still uses up a try. With the default
        // limit, a Retry-After of 120 s becomes 60 s.
        if (throttled && response->retryAfter) {
            wait =
                std::min<std::chrono::milliseconds>(*response->retryAfter, options.maxRetryAfter);
        }
        log::Print(fmt::format("{}; trying again in {:.3g} s", failure,
                               std::chrono::duration<double>(wait).count()));
        // A throttled request does not sleep here: it extends the shared pause and waits it out at
        // the top of the loop with the others. Any other failure delays this request alone.
        if (throttled) {
            pause.Extend(wait);
        } else if (!WaitUnlessCancelled(wait, cancel)) {
            return Cancelled();
        }
    }
}

// One request of the walk.
struct Request {
    const InsightsEndpoint* endpoint;
    std::chrono::sys_days date;
};

// The progress line, rewritten as dates complete; several requests may complete at once.
class ProgressLine {
  public:
    ProgressLine(const InsightsExtractionOptions& options, std::size_t days)
        : options_(options), days_(static_cast<double>(days)) {}

    // The start of the line, after the header.
    void Open() {
        if (options_.progressLine) {
            Show(*options_.progress, "\033[s");
        }
    }

    // One request of `date` has its response queued; `ofDate` is how many the date has.
    void RequestDone(std::chrono::sys_days date, std::size_t ofDate) {
        // Guards `done_`, `daysCompleted_` and the writing of the line. It stays held through
        // DateDone, so two dates that complete together cannot mix their output.
        std::lock_guard held(lock_);
        // A date's count starts at zero on first use. With three requests, the first two return
        // here and the third completes the date.
        if (++done_[date] < ofDate) {
            return;
        }
        DateDone();
    }

    // A date whose every request was left out counts as done.
    void DateDone() {
        // Takes no lock itself, as RequestDone calls it with `lock_` held and locking again would
        // deadlock. Direct calls belong before the requests start.
        daysCompleted_ += 1;
        if (options_.progressLine) {
            // Returns to the position saved by Open and erases to the line's end, so a shorter
            // text leaves nothing of a longer one. One date done of four shows 25.0%.
            std::string line = fmt::format("\033[u\033[K{:.1f}%", daysCompleted_ / days_ * 100);
            if (options_.progressDetail) {
                line += options_.progressDetail(daysCompleted_ / days_);
            }
            Show(*options_.progress, line);
        }
    }

    void Close() {
        if (options_.progressLine) {
            Show(*options_.progress, "\n");
        }
    }

  private:
    // Kept by reference, so the options must outlive the progress line.
    const InsightsExtractionOptions& options_;
    const double days_;
    std::mutex lock_;
    std::map<std::chrono::sys_days, std::size_t> done_;
    double daysCompleted_ = 0;
};

}  // namespace

Status ExtractInsightsData(const CliArgs& cliArgs, const std::vector<std::string>& messages,
                           BoundedQueue<BMRSData>& rawData,
                           const InsightsExtractionOptions& options) {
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

    // Every request of the range in the order it is sent, and how many each date has.
    std::vector<Request> requests;
    std::map<std::chrono::sys_days, std::size_t> requestsOfDate;
    std::vector<std::chrono::sys_days> datesLeftOut;
    std::size_t days = 0;
    for (UtcTime settlementDate = cliArgs.StartSettlementDate;
         settlementDate < cliArgs.EndSettlementDate; settlementDate += std::chrono::days{1}) {
        const auto day = std::chrono::floor<std::chrono::days>(settlementDate);
        const bool firstDate = settlementDate == cliArgs.StartSettlementDate;
        // Dates left out count as well, since DateDone is called for them too; otherwise the share
        // would pass 100%.
        ++days;
        std::size_t ofDate = 0;
        for (const InsightsEndpoint* endpoint : endpoints) {
            if (endpoint->query == InsightsQuery::weekly_range && !firstDate) {
                continue;
            }
            // Asked after the rule for undated forecasts: if one is left out on the first date,
            // this walk does not ask for it at all.
            if (options.leaveOut && options.leaveOut(endpoint->message, day)) {
                continue;
            }
            requests.push_back(Request{endpoint, day});
            ++ofDate;
        }
        // Also reached when no record type has a dataset, or when a later date has only undated
        // forecasts to ask for.
        if (ofDate == 0) {
            datesLeftOut.push_back(day);
        } else {
            requestsOfDate[day] = ofDate;
        }
    }

    Show(out, fmt::format("'{}' from '{}' to '{}'\n", cliArgs.ServiceName,
                          UtcTimestampText(cliArgs.StartSettlementDate),
                          UtcTimestampText(cliArgs.EndSettlementDate)));
    ProgressLine progress(options, days);
    progress.Open();
    // Must come before the requests start, because DateDone is called here without the lock.
    for (std::chrono::sys_days day : datesLeftOut) {
        if (options.dateLeftOut) {
            options.dateLeftOut(day);
        }
        progress.DateDone();
    }

    SharedPause pause;
    // The queue's cancel token stops the walk. The jobs only read `requests` and `requestsOfDate`,
    // which are complete by now, so they need no lock for them.
    Status failed = RunSideBySide(
        requests.size(), options.parallel, rawData.CancelToken(),
        [&](std::size_t job, std::stop_token stop) -> Status {
            const Request& request = requests[job];
            Result<std::string> body = GetWithRetries(
                InsightsTarget(*request.endpoint, request.date), options, pause, stop);
            if (!body) {
                if (body.error().kind() == ErrorKind::cancelled) {
                    return body.error();
                }
                return Wrap(fmt::format("error extracting data for: {}", cliArgs.ServiceName),
                            body.error());
            }
            // Present for every queued date, since dates without requests went to `datesLeftOut`
            // instead. Each response carries the total because parallel requests can finish in any
            // order.
            const std::size_t ofDate = requestsOfDate.at(request.date);
            BMRSData response{cliArgs.ServiceName, std::move(body).value(),
                              std::string{request.endpoint->message}, request.date, ofDate};
            if (Status cancelled = rawData.Push(std::move(response))) {
                return cancelled;
            }
            // Comes after the push, which can block on a full queue, so the percentage does not
            // run ahead of what was queued.
            progress.RequestDone(request.date, ofDate);
            return kOk;
        });
    if (failed) {
        return failed;
    }
    progress.Close();
    return kOk;
}

}  // namespace tarnwick
