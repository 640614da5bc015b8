#include "pipeline/data_run.hpp"

#include "platform/task_group.hpp"

namespace tarnwick {
namespace {

Status ExtractionStage(const DataRunStages& stages, std::stop_token stop,
                       BoundedQueue<RawResponse>& raw_data) {
    if (Status extracted = stages.extract(stop, raw_data); !extracted) {
        return Wrap("error extracting data from ELEXON", extracted.error());
    }
    raw_data.Close();
    return kOk;
}

Status ParsingStage(const DataRunStages& stages, BoundedQueue<RawResponse>& raw_data,
                    BoundedQueue<ParsedResponse>& parsed_data, ResponseCounts& counts) {
    while (true) {
        Result<std::optional<RawResponse>> next = raw_data.Pop();
        if (!next) {
            return next.error();
        }
        if (!next->has_value()) {
            break;
        }
        RawResponse& response = **next;
        ++counts.responses;
        std::string service = response.service;
        ResponseTag tag = response.tag;
        bool parts_handed_on = false;
        const PartSink hand_on = [&](ParsedResponse part) {
            part.tag = tag;
            part.more_parts = true;
            parts_handed_on = true;
            return parsed_data.Push(std::move(part));
        };
        // Parsing takes the response, so that its body goes as it is read.
        Result<ParsedResponse> parsed = stages.parse(std::move(response), hand_on);
        if (!parsed) {
            // A response without data is an ordinary answer: periods beyond the day's last,
            // quiet periods. It passes on with no records and the run goes on. One whose parts
            // have gone on had data, and its failure must not commit them.
            if (parsed.error().kind() != ErrorKind::no_content || parts_handed_on) {
                return Wrap("error parsing data", parsed.error());
            }
            parsed = ParsedResponse{.service = std::move(service)};
        }
        if (parsed->item_count == 0) {
            ++counts.without_content;
        }
        parsed->tag = std::move(tag);
        if (Status pushed = parsed_data.Push(std::move(parsed).value()); !pushed) {
            return pushed;
        }
    }
    parsed_data.Close();
    return kOk;
}

Status LoadingStage(const DataRunStages& stages, BoundedQueue<ParsedResponse>& parsed_data) {
    while (true) {
        Result<std::optional<ParsedResponse>> next = parsed_data.Pop();
        if (!next) {
            return next.error();
        }
        if (!next->has_value()) {
            return kOk;
        }
        ParsedResponse& response = **next;
        if (Status saved = stages.save(response); !saved) {
            return Wrap("error loading data to DB", saved.error());
        }
        if (stages.stored && !response.more_parts) {
            if (Status reported = stages.stored(response); !reported) {
                return Wrap("error loading data to DB", reported.error());
            }
        }
    }
}

}  // namespace

Status RunDataRun(const DataRunStages& stages, ResponseCounts& counts) {
    TaskGroup stage_group;
    BoundedQueue<RawResponse> raw_responses(kStageQueueCapacity, stage_group.Token());
    BoundedQueue<ParsedResponse> parsed_responses(kStageQueueCapacity, stage_group.Token());

    // Extraction writes and closes rawResponses; parsing reads it, writes and closes
    // parsedResponses; loading reads that. A failing stage raises the group's signal, which
    // releases any stage waiting on either queue.
    stage_group.Start([&] { return ExtractionStage(stages, stage_group.Token(), raw_responses); });
    stage_group.Start(
        [&] { return ParsingStage(stages, raw_responses, parsed_responses, counts); });
    stage_group.Start([&] { return LoadingStage(stages, parsed_responses); });
    return stage_group.Join();
}

}  // namespace tarnwick
