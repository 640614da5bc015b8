#include "extraction/querier/settlement_walk.hpp"

#include <fmt/format.h>

#include <thread>

#include "extraction/querier/settlement_date_text.hpp"

namespace tarnwick {
namespace {

constexpr int kSettlementPeriodsPerDate = 50;

// Progress goes straight to the console: each piece is flushed as it is written.
void Show(std::ostream& out, const std::string& text) {
    out << text;
    out.flush();
}

// One request whose response goes into the queue, followed by the pause.
Status RequestAndQueue(const std::string& serviceName, const std::string& apiKey,
                       const QueryParams& queryParams, BoundedQueue<BMRSData>& rawData,
                       const ExtractionOptions& options) {
    Result<BMRSData> response =
        getDataFromBMRSRestAPI(serviceName, apiKey, queryParams, options.endpoint);
    if (!response) {
        return Wrap(fmt::format("error extracting data for: {}", serviceName), response.error());
    }
    if (Status cancelled = rawData.Push(std::move(response).value())) {
        return cancelled;
    }
    std::this_thread::sleep_for(options.pauseAfterRequest);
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
        if (Status failed = RequestAndQueue(serviceName, apiKey, queryParams, rawData, options)) {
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
    const std::string toDateTimeString =
        SettlementDateTimeText(settlementDate + std::chrono::days{1});
    const QueryParams queryParams{{rangeQueryParams.From, fromDateTimeString},
                                  {rangeQueryParams.To, toDateTimeString}};
    return RequestAndQueue(serviceName, apiKey, queryParams, rawData, options);
}

Status ExtractElexonData(const CliArgs& cliArgs, BoundedQueue<BMRSData>& rawData,
                         const ExtractionOptions& options) {
    using Hours = std::chrono::duration<double, std::ratio<3600>>;
    const double numberOfDays =
        Hours{cliArgs.EndSettlementDate - cliArgs.StartSettlementDate}.count() / 24;
    std::ostream& out = *options.progress;

    Show(out, fmt::format("'{}' from '{}' to '{}'\n", cliArgs.ServiceName,
                          UtcTimestampText(cliArgs.StartSettlementDate),
                          UtcTimestampText(cliArgs.EndSettlementDate)));
    Show(out, "\033[s");  // the progress line starts here and is rewritten after every date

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
        Show(out, fmt::format("\033[u\033[K{:.1f}%", daysCompleted / numberOfDays * 100));
    }
    Show(out, "\n");
    return kOk;
}

}  // namespace tarnwick
