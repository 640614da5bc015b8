/*
 * Plans the whole walk first, then sends it. The first loop asks the source for each date's
 * requests, drops those the caller leaves out and counts the rest by date and by dataset. The
 * header and the left-out dates are reported next, and then the jobs run on threads, each sending
 * one request, tagging its answer, queueing it and resting. Planning must be complete before the
 * first send, since each tag carries totals that later requests of the same date contribute to.
 */
#include "extraction/settlement_walk.hpp"

#include <fmt/format.h>

#include <map>
#include <mutex>
#include <vector>

#include "extraction/parallel_requests.hpp"
#include "extraction/request_sending.hpp"
#include "model/time/date_text.hpp"
#include "platform/progress_line.hpp"
#include "platform/run_on_threads.hpp"
#include "platform/sleep.hpp"

namespace tarnwick {
namespace {

// One request of the walk and the date it asks for.
struct DatedRequest {
    WalkRequest request;
    std::chrono::sys_days date;
};

// The notices and header of the walk; on a console, where the progress line starts under them.
class WalkHeader {
  public:
    // Keeps a reference to the options, so they must outlive the header.
    explicit WalkHeader(const WalkOptions& options) : options_(options), line_(*options.progress) {}

    void Write(const std::string& text) { line_.Write(text); }

    void Start() {
        if (options_.progress_line) {
            line_.Start();
        }
    }

  private:
    const WalkOptions& options_;
    ProgressLine line_;
};

}  // namespace

Status WalkSettlementDates(const WalkRange& range, const RequestSource& source,
                           BoundedQueue<RawResponse>& raw_data, const WalkOptions& options) {
    // Every request of the range in the order it is sent, and how many each date has.
    std::vector<DatedRequest> requests;
    // Filled only while planning and merely read by the jobs, which is why the threads need no
    // lock for these counts.
    std::map<std::chrono::sys_days, std::size_t> requests_of_date;
    std::map<std::pair<std::string, std::chrono::sys_days>, std::size_t> requests_of_dataset;
    std::vector<std::chrono::sys_days> dates_left_out;
    // The end is exclusive: midnight on 1 March to midnight on 3 March gives two dates, and a
    // start equal to the end gives none.
    for (std::chrono::sys_seconds settlement_date = range.start; settlement_date < range.end;
         settlement_date += std::chrono::days{1}) {
        const auto day = std::chrono::floor<std::chrono::days>(settlement_date);
        std::size_t of_date = 0;
        for (WalkRequest& request : source.requests_for(settlement_date)) {
            if (options.leave_out && !request.dataset.empty() &&
                options.leave_out(request.dataset, day)) {
                continue;
            }
            // The key copies the dataset name, so this has to come before the request is moved
            // away. Requests without a dataset share the empty name and are counted together for
            // the day.
            ++requests_of_dataset[{request.dataset, day}];
            requests.push_back(DatedRequest{std::move(request), day});
            ++of_date;
        }
        // Also true when the source itself has no requests for the date. Such a date gets no
        // count, and no job looks one up.
        if (of_date == 0) {
            dates_left_out.push_back(day);
        } else {
            requests_of_date[day] = of_date;
        }
    }

    WalkHeader header(options);
    for (const std::string& notice : source.notices) {
        header.Write(notice + "\n");
    }
    header.Write(fmt::format("'{}' from '{}' to '{}'\n", range.service_name,
                             UtcTimestampText(range.start), UtcTimestampText(range.end)));
    header.Start();
    if (options.date_left_out) {
        for (std::chrono::sys_days day : dates_left_out) {
            options.date_left_out(day);
        }
    }

    // One pause for all jobs, declared outside them so that a 429 met by one delays the next try
    // of the others.
    SharedPause throttled;
    Status requested = RunOnThreads(
        requests.size(), options.parallel, OnFailure::stop_others, options.stop,
        [&](std::size_t job, std::stop_token stop) -> Status {
            const DatedRequest& dated = requests[job];
            Result<RawResponse> response =
                SendWalkRequest(*options.client, dated.request, source.policy, range.service_name,
                                stop, &throttled);
            if (!response) {
                // Passed on without the extraction prefix, so that a stop doesn't read as a failed
                // download.
                if (response.error().kind() == ErrorKind::cancelled) {
                    return response.error();
                }
                Error cause = response.error();
                // Names the dataset and date, or the service if the request has no dataset, to
                // show which answer was too big.
                if (cause.kind() == ErrorKind::too_large) {
                    cause = Wrap(fmt::format("the answer of {} for {} was refused",
                                             dated.request.dataset.empty() ? range.service_name
                                                                           : dated.request.dataset,
                                             DateText(dated.date)),
                                 cause);
                }
                return Wrap(fmt::format("error extracting data for: {}", range.service_name),
                            cause);
            }
            response->tag = ResponseTag{
                .dataset = dated.request.dataset,
                .date = dated.date,
                .of_date = requests_of_date.at(dated.date),
                .of_dataset = requests_of_dataset.at({dated.request.dataset, dated.date})};
            // A failed push ends the job with the queue's own error, before any rest.
            if (Status pushed = raw_data.Push(std::move(response).value()); !pushed) {
                return pushed;
            }
            // Each job rests on its own thread, so with four in flight the others go on sending
            // meanwhile. The last request is followed by a rest too.
            if (!SleepUnlessStopped(source.policy.pause_after_request, stop)) {
                return Error("the data run was cancelled", ErrorKind::cancelled);
            }
            return kOk;
        });
    return requested;
}

}  // namespace tarnwick
