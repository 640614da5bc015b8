#pragma once

#include <atomic>
#include <functional>
#include <stop_token>

#include "model/raw_response.hpp"
#include "model/record.hpp"
#include "platform/bounded_queue.hpp"
#include "platform/error.hpp"

namespace tarnwick {

// Room in each queue between two stages. A full queue holds what its responses weigh (a parsed
// 1,000-item response is most of a megabyte), and a long run whose saving falls behind fills both
// queues. Two keep the stages overlapped; deeper queues only hold more responses, and keep the
// memory of a long run above that of a short one.
inline constexpr std::size_t kStageQueueCapacity = 2;

// The work of the three stages of a data run, bound to the run's settings and database.
struct DataRunStages {
    // Walks the settlement range and puts every response into the queue; never closes it. Ends
    // its running request at once when `stop` (the run's cancellation signal) is raised.
    std::function<Status(std::stop_token stop, BoundedQueue<RawResponse>& raw_data)> extract;
    // Reads one response into rows; takes the response, so that its body can go as it is read.
    // A reader of a large answer may hand its earlier parts to `hand_on` as it reads, and returns
    // the last part.
    std::function<Result<ParsedResponse>(RawResponse response, const PartSink& hand_on)> parse;
    // Stores the rows of one response; may take them.
    std::function<Status(ParsedResponse& parsed)> save;
    // Told of each response once save has stored it (of an answer in parts, once its last part
    // is stored), on the loading stage's thread: its rows have
    // gone to the write, its item count and its tag (as the walk set it) remain. May be empty. Its
    // error ends the run as a loading error.
    std::function<Status(const ParsedResponse& stored)> stored = nullptr;
};

// What the parsing stage was handed: every response, and those that carried no records. A
// signal's closing summary reads them while the run goes on.
struct ResponseCounts {
    std::atomic<std::size_t> responses = 0;
    std::atomic<std::size_t> without_content = 0;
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
