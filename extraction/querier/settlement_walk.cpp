#include "extraction/querier/settlement_walk.hpp"

#include <fmt/format.h>

#include <vector>

#include "extraction/querier/progress_line.hpp"
#include "extraction/querier/request_sending.hpp"
#include "utils/time/date_text.hpp"

namespace tarnwick {
namespace {

// The requests of one date, each answer into the queue, each followed by the source's pause.
Status WalkDate(const WalkRange& range, const RequestSource& source,
                std::chrono::sys_seconds settlementDate, BoundedQueue<BMRSData>& rawData,
                HttpClient& client, std::stop_token stop) {
    for (const WalkRequest& request : source.requestsFor(settlementDate)) {
        Result<BMRSData> response =
            SendWalkRequest(client, request, source.policy, range.serviceName, stop);
        if (!response) {
            if (response.error().kind() == ErrorKind::cancelled) {
                return response.error();
            }
            return Wrap(fmt::format("error extracting data for: {}", range.serviceName),
                        response.error());
        }
        if (Status cancelled = rawData.Push(std::move(response).value())) {
            return cancelled;
        }
        if (!WaitUnlessStopped(source.policy.pauseAfterRequest, stop)) {
            return Error("the data run was cancelled", ErrorKind::cancelled);
        }
    }
    return kOk;
}

}  // namespace

Status WalkSettlementDates(const WalkRange& range, const RequestSource& source,
                           BoundedQueue<BMRSData>& rawData, const WalkOptions& options) {
    using Hours = std::chrono::duration<double, std::ratio<3600>>;
    const double numberOfDays = Hours{range.end - range.start}.count() / 24;

    ProgressLine progress(*options.progress);
    for (const std::string& notice : source.notices) {
        progress.Write(notice + "\n");
    }
    progress.Write(fmt::format("'{}' from '{}' to '{}'\n", range.serviceName,
                               UtcTimestampText(range.start), UtcTimestampText(range.end)));
    progress.Start();

    double daysCompleted = 0;
    for (std::chrono::sys_seconds settlementDate = range.start; settlementDate < range.end;
         settlementDate += std::chrono::days{1}) {
        if (Status failed =
                WalkDate(range, source, settlementDate, rawData, *options.client, options.stop)) {
            return failed;
        }
        daysCompleted += 1;
        progress.Show(daysCompleted / numberOfDays);
    }
    progress.Finish();
    return kOk;
}

}  // namespace tarnwick
