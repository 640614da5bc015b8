/*
 * Walks a range of settlement dates one request at a time and queues each response for the next
 * stage. A date is asked for either period by period or as a single date-time range, as the
 * command line settings say; both ways go through the same helper, which fetches, tags, queues and
 * then pauses. The first failure ends the walk. The progress line moves on only after a whole
 * date.
 */
#include "extraction/querier/settlement_walk.hpp"

#include <fmt/format.h>

#include <condition_variable>
#include <mutex>

#include "platform/log.hpp"
#include "utils/time/date_text.hpp"

namespace tarnwick {
namespace {

// The longest day, when the clocks go back, has 25 hours and so 50 half-hour periods. Ordinary
// dates have 48 but are asked for all 50 as well, which keeps the number of responses per date
// constant.
constexpr int kSettlementPeriodsPerDate = 50;

// Progress goes straight to the console: each piece is flushed as it is written.
void Show(std::ostream& out, const std::string& text) {
    out << text;
    out.flush();
}

// While the console's progress line shows a percentage without its line end, a log entry (such
// as the fatal line of a failed run) ends that line first.
void MarkProgressLine(const std::ostream& out, bool open) {
    // Compares addresses: only the stream that is `std::cout` itself shares the console line with
    // the log.
    if (&out == &std::cout) {
        log::SetOutputLineOpen(open);
    }
}

// Waits for `pause` to pass, or less when a stop is requested.
void Pause(std::chrono::milliseconds pause, std::stop_token stop) {
    // The mutex and the condition exist only to make the sleep interruptible; nothing else locks
    // or notifies them.
    std::mutex lock;
    std::condition_variable_any never;
    std::unique_lock held(lock);
    never.wait_for(held, stop, pause, [] { return false; });
}

// One request whose response goes into the queue, followed by the pause.
Status RequestAndQueue(const std::string& serviceName, const std::string& apiKey,
                       const QueryParams& queryParams, UtcTime settlementDate,
                       std::size_t responsesOfDate, BoundedQueue<BMRSData>& rawData,
                       const ExtractionOptions& options) {
    Result<BMRSData> response =
        getDataFromBMRSRestAPI(serviceName, apiKey, queryParams, options.endpoint, options.stop);
    if (!response) {
        // Cancellation is passed on as it is, without being reported as an extraction error of the
        // service.
        if (response.error().kind() == ErrorKind::cancelled) {
            return response.error();
        }
        return Wrap(fmt::format("error extracting data for: {}", serviceName), response.error());
    }
    // Tags the response with its date and the date's total, which must equal the number of
    // requests the caller makes for that date.
    response->SettlementDate = std::chrono::floor<std::chrono::days>(settlementDate);
    response->ResponsesOfDate = responsesOfDate;
    if (Status cancelled = rawData.Push(std::move(response).value())) {
        return cancelled;
    }
    // Follows the last request too. A stop during the pause still returns success here; the next
    // request is given the same stop token.
    Pause(options.pauseAfterRequest, options.stop);
    return kOk;
}

}  // namespace

Status getDataForAllSettlementPeriods(const std::string& serviceName, const std::string& apiKey,
                                      UtcTime settlementDate, BoundedQueue<BMRSData>& rawData,
                                      const ExtractionOptions& options) {
    const std::string settlementDateString = SettlementDateText(settlementDate);
    for (int period = 1; period <= kSettlementPeriodsPerDate; ++period) {
        const QueryParams queryParams{{"SettlementDate", settlementDateString},
                                      {"SettlementPeriod", fmt::format("{}", period)}};
        // Passes the loop's own bound as the total, so the two cannot drift apart. A failure at
        // period 7 leaves the first six responses in the queue.
        if (Status failed = RequestAndQueue(serviceName, apiKey, queryParams, settlementDate,
                                            kSettlementPeriodsPerDate, rawData, options)) {
            return failed;
        }
    }
    return kOk;
}

Status getDataForSettlementDatetimeRange(const std::string& serviceName, const std::string& apiKey,
                                         const RangeQueryParams& rangeQueryParams,
                                         UtcTime settlementDate, BoundedQueue<BMRSData>& rawData,
                                         const ExtractionOptions& options) {
    const std::string fromDateTimeString = SettlementDateTimeText(settlementDate);
    // The range ends where the next date's begins: 2021-03-01 asks from "2021-03-01 00:00:00" to
    // "2021-03-02 00:00:00". This is 24 hours of UTC, whatever the local clock does.
    const std::string toDateTimeString =
        SettlementDateTimeText(settlementDate + std::chrono::days{1});
    const QueryParams queryParams{{rangeQueryParams.From, fromDateTimeString},
                                  {rangeQueryParams.To, toDateTimeString}};
    return RequestAndQueue(serviceName, apiKey, queryParams, settlementDate, 1, rawData, options);
}

Status ExtractElexonData(const CliArgs& cliArgs, BoundedQueue<BMRSData>& rawData,
                         const ExtractionOptions& options) {
    using Hours = std::chrono::duration<double, std::ratio<3600>>;
    // Counted in floating point so that the shares below are not cut to whole numbers. From 1 to 5
    // March is 96 hours, or 4 days, and each date adds 25.0%. An empty range gives 0, but then the
    // loop never runs and nothing is divided by it.
    const double numberOfDays =
        Hours{cliArgs.EndSettlementDate - cliArgs.StartSettlementDate}.count() / 24;
    std::ostream& out = *options.progress;

    Show(out, fmt::format("'{}' from '{}' to '{}'\n", cliArgs.ServiceName,
                          UtcTimestampText(cliArgs.StartSettlementDate),
                          UtcTimestampText(cliArgs.EndSettlementDate)));
    if (options.progressLine) {
        Show(out, "\033[s");  // the progress line starts here and is rewritten after every date
    }

    double daysCompleted = 0;
    for (UtcTime settlementDate = cliArgs.StartSettlementDate;
         settlementDate < cliArgs.EndSettlementDate; settlementDate += std::chrono::days{1}) {
        const Status failed =
            cliArgs.IsDateTimeRangeBased
                ? getDataForSettlementDatetimeRange(cliArgs.ServiceName, cliArgs.ApiKey,
                                                    cliArgs.RangeQueryParams, settlementDate,
                                                    rawData, options)
                : getDataForAllSettlementPeriods(cliArgs.ServiceName, cliArgs.ApiKey,
                                                 settlementDate, rawData, options);
        if (failed) {
            return failed;
        }
        daysCompleted += 1;
        if (options.progressLine) {
            // Goes back to the saved position and clears the rest of the line before writing, so
            // text left from a longer detail disappears.
            Show(out, fmt::format("\033[u\033[K{:.1f}%{}", daysCompleted / numberOfDays * 100,
                                  options.progressDetail
                                      ? options.progressDetail(daysCompleted / numberOfDays)
                                      : ""));
            // Stays set if a later date fails, because that return skips the line end below; the
            // log then knows to end the line first.
            MarkProgressLine(out, true);
        }
    }
    if (options.progressLine) {
        // The line end is written before the mark is cleared, so the log does not treat the line
        // as closed too early.
        Show(out, "\n");
        MarkProgressLine(out, false);
    }
    return kOk;
}

}  // namespace tarnwick
