#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

#include "model/bmrs_data.hpp"
#include "model/record.hpp"
#include "platform/bounded_queue.hpp"
#include "platform/error.hpp"

namespace tarnwick {

// Room in each queue between two stages. A full queue holds what its responses weigh (a parsed
// 1,000-item response is most of a megabyte), and a long run whose saving falls behind fills both
// queues; two items each keep the stages overlapped and the memory of any run close to that of a
// short one. Requests are paced a second apart, so deeper queues would not speed a run.
inline constexpr std::size_t kStageQueueCapacity = 2;

// A response whose records have all been stored, as the loading stage reports it.
struct StoredResponse {
    std::string_view dataset;  // the Insights record type it was asked for; empty for BMRS
    std::optional<std::chrono::sys_days> settlementDate;
    std::size_t responsesOfDate = 0;  // how many responses its date has in all
    std::size_t records = 0;
    std::size_t responsesOfDataset = 0;  // how many responses of its date are of its dataset
};

// The work of the three stages of a data run, bound to the run's settings and database.
struct DataRunStages {
    // Walks the settlement range and puts every response into the queue; never closes it. Ends
    // its running request at once when `stop` (the run's cancellation signal) is raised.
    std::function<Status(std::stop_token stop, BoundedQueue<BMRSData>& rawData)> extract;
    // Reads one response into rows; takes the response, so that its body can go as it is read.
    std::function<Result<ParsedData>(BMRSData response)> parse;
    // Stores the rows of one response; may take them.
    std::function<Status(ParsedData& parsed)> save;
    // Told of each response once save has stored it, on the loading stage's thread; may be
    // empty. Its error ends the run as a loading error.
    std::function<Status(const StoredResponse& response)> stored = nullptr;
};

// What the parsing stage was handed: every response, and those that carried no records. A
// signal's closing summary reads them while the run goes on.
struct ResponseCounts {
    std::atomic<std::size_t> responses = 0;
    std::atomic<std::size_t> withoutContent = 0;
};

// Runs extraction, parsing and loading side by side, joined by two bounded queues. Returns the
// first stage's error; when one stage fails the others are released and end too. `counts` is
// complete when it returns.
Status RunDataRun(const DataRunStages& stages, ResponseCounts& counts);
inline Status RunDataRun(const DataRunStages& stages) {
    ResponseCounts counts;
    return RunDataRun(stages, counts);
}

}  // namespace tarnwick
