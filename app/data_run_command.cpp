#include "app/data_run_command.hpp"

#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "app/storing_setup.hpp"
#include "extraction/bmrs_source.hpp"
#include "extraction/insights_source.hpp"
#include "extraction/native_source.hpp"
#include "extraction/settlement_walk.hpp"
#include "loading/load_ledger.hpp"
#include "loading/record_saving.hpp"
#include "model/bmrs_services.hpp"
#include "model/insights_dataset.hpp"
#include "model/native_dataset.hpp"
#include "model/native_layouts.hpp"
#include "model/time/great_britain_clock.hpp"
#include "pipeline/data_run.hpp"
#include "pipeline/run_progress.hpp"
#include "platform/byte_budget.hpp"
#include "platform/console/console.hpp"
#include "platform/signal_watch.hpp"
#include "settings/settings.hpp"
#include "transformation/insights_reader.hpp"
#include "transformation/native_reader.hpp"
#include "transformation/unmarshal.hpp"

namespace tarnwick {
namespace {

// What the walk asks of the chosen source for `service`, whose catalogue entry is `config` (none
// for a native dataset); the walk itself is the same for both.
RequestSource SourceFor(const RunRequest& request, const std::string& service,
                        const ServiceConfig* config) {
    if (request.tables == TableFamily::insights) {
        // The dataset was validated against the native catalogue before the run began.
        return NativeSource({FindNativeDataset(service)}, settings::kInsightsBaseUrl);
    }
    switch (request.source) {
        case DataSource::insights:
            return InsightsSource(config->messages, settings::kInsightsBaseUrl);
        case DataSource::bmrs:
            break;
    }
    return BmrsSource(BmrsQuery{.service_name = service,
                                .api_key = request.api_key,
                                .is_date_time_range_based = config->is_date_time_range_based,
                                .range_query_params = config->range_query_params});
}

const char* SourceName(DataSource source) {
    return source == DataSource::insights ? "insights" : "bmrs";
}

// The end of the last window that the requests for a date of a record type ask for: the end of
// the date on the Great Britain clock, or of the day after for the outturn datasets and TEMP.
// A native table's record type is its qualified name, "insights.agpt".
std::chrono::sys_seconds AskedUntil(std::string_view record_type, std::chrono::sys_days date) {
    const InsightsEndpoint* endpoint = nullptr;
    if (const InsightsDataset* dataset = FindInsightsDataset(record_type)) {
        endpoint = &dataset->endpoint;
    }
    for (const NativeDataset& dataset : NativeDatasets()) {
        if (endpoint == nullptr && NativeTableName(dataset) == record_type) {
            endpoint = &dataset.endpoint;
        }
    }
    const std::chrono::sys_days last = endpoint != nullptr ? endpoint->LastDayAsked(date) : date;
    return GreatBritainMidnight(last + std::chrono::days{1});
}

// What the walk of one service is told besides the request and the service.
struct WalkSettings {
    RunProgress* progress = nullptr;
    bool console = true;                     // standard output is a console: a progress line
    const LoadedDates* leave_out = nullptr;  // with --missing
    std::stop_token stop = {};               // the command's own end, besides a failure's
};

// Answers received and not yet read, and those being received, are held within this many bytes
// whatever -j: a request waits before it is sent until its answer fits (see ByteBudget).
constexpr std::size_t kAnswerBudgetBytes = std::size_t{32} << 20;

// The limits of a run's requests: those of the source's answers, the most one answer may hold,
// and the budget of the answers held at once.
HttpLimits AnswerLimits(DataSource source, ByteBudget& budget) {
    HttpLimits limits = source == DataSource::insights ? InsightsLimits() : HttpLimits{};
    limits.max_body_bytes = settings::kMaxAnswerBytes;
    limits.body_budget = &budget;
    return limits;
}

// Added to the fatal line of a legacy run that cannot reach its API or gets no legacy XML from it:
// what a new user who left out --source meets first.
constexpr std::string_view kLegacyApiGone =
    ". The legacy BMRS API was switched off on 31 May 2024; use `--source insights`.";

Error WithLegacyApiGone(const Error& failure) {
    if (failure.kind() == ErrorKind::cancelled) {
        return failure;
    }
    return Error(failure.text() + std::string(kLegacyApiGone), failure.kind());
}

// Extraction and parsing of `service` from the chosen source; both sources share the walk and the
// saving. `answers` makes the requests.
DataRunStages StagesFor(const RunRequest& request, const std::string& service,
                        const ServiceConfig* config, const WalkSettings& walk,
                        HttpClient& answers) {
    // A legacy answer that cannot be read is not the legacy XML at all (a "No Content" answer is
    // no failure): the API's address answers with something else now.
    std::function<Result<ParsedResponse>(RawResponse, const PartSink&)> parse =
        [](RawResponse response, const PartSink&) -> Result<ParsedResponse> {
        Result<ParsedResponse> parsed = ReadBmrsXml(std::move(response));
        if (!parsed && parsed.error().kind() != ErrorKind::no_content) {
            return WithLegacyApiGone(parsed.error());
        }
        return parsed;
    };
    if (request.source == DataSource::insights) {
        auto reader = std::make_shared<InsightsReader>();
        auto native = std::make_shared<NativeReader>();
        parse = [reader, native](RawResponse response, const PartSink& hand_on) {
            if (IsNativeResponse(response)) {
                return native->Read(std::move(response), hand_on);
            }
            return reader->Read(std::move(response));
        };
    }
    WalkOptions options;
    options.client = &answers;
    // The legacy source is asked one request at a time; the command line refuses -j with it.
    options.parallel =
        request.source == DataSource::insights ? static_cast<std::size_t>(request.parallel) : 1;
    options.progress_line = walk.console;
    if (walk.leave_out != nullptr) {
        options.leave_out = [loaded = walk.leave_out](std::string_view dataset,
                                                      std::chrono::sys_days date) {
            return loaded->contains(std::pair{std::string(dataset), date});
        };
    }
    options.date_left_out = [progress = walk.progress](std::chrono::sys_days date) {
        progress->LeftOut(date);
    };
    return DataRunStages{
        .extract = [range = WalkRange{service, request.first_date,
                                      request.last_date + std::chrono::days{1}},
                    source = SourceFor(request, service, config),
                    legacy = request.source == DataSource::bmrs, options = std::move(options),
                    command_stop = walk.stop](std::stop_token stop,
                                              BoundedQueue<RawResponse>& raw_data) -> Status {
            WalkOptions with_stop = options;
            std::stop_source either;
            const std::stop_callback on_run_stop(stop, [&either] { either.request_stop(); });
            const std::stop_callback on_command_stop(command_stop,
                                                     [&either] { either.request_stop(); });
            with_stop.stop = either.get_token();
            Status walked = WalkSettlementDates(range, source, raw_data, with_stop);
            if (!walked && legacy) {
                return WithLegacyApiGone(walked.error());
            }
            return walked;
        },
        .parse = std::move(parse),
        .save = nullptr,
    };
}

}  // namespace

HttpLimits InsightsLimits() {
    HttpLimits limits;
    limits.low_speed_bytes = 1024;
    limits.low_speed_time = std::chrono::seconds{settings::kInsightsLowSpeedSeconds};
    limits.max_body_bytes = settings::kMaxAnswerBytes;
    return limits;
}

Status WalkServiceDates(DbSession& db, const RunRequest& request, const LoadedDates* leave_out,
                        SavedRecordTally& saved, ResponseCounts& responses, std::stop_token stop) {
    const auto days =
        static_cast<std::size_t>((request.last_date - request.first_date).count() + 1);
    const bool console = console::CheckConsole(console::StandardOutput()).ok();
    // A date is entered complete only when the walk began after the last window asked for it.
    const auto walk_began =
        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());

    ByteBudget answer_budget(kAnswerBudgetBytes);
    const std::unique_ptr<HttpClient> answers =
        MakeHttpClient(AnswerLimits(request.source, answer_budget));
    RecordSaver saver(db, &saved);
    LoadLedgerWriter ledger(db, SourceName(request.source), walk_began);
    Status ran;
    for (const std::string& service : request.services) {
        // The one lookup of the service in the catalogue; a native dataset has no entry there.
        const ServiceConfig* config =
            request.tables == TableFamily::insights ? nullptr : &BmrsServices().at(service);
        RunProgress progress(std::cout, days, !console);
        DataRunStages stages = StagesFor(
            request, service, config, WalkSettings{&progress, console, leave_out, stop}, *answers);
        stages.save = [&](ParsedResponse& parsed) { return saver.Save(parsed); };
        stages.stored = [&](const ParsedResponse& response) -> Status {
            const ResponseTag& tag = response.tag;
            if (Status entered = ledger.Stored(
                    tag, static_cast<std::int64_t>(response.item_count),
                    tag.date ? AskedUntil(tag.dataset, *tag.date) : std::chrono::sys_seconds{});
                !entered) {
                return entered;
            }
            progress.Stored(tag, response.item_count);
            return kOk;
        };
        ran = RunDataRun(stages, responses);
        progress.Finish();
        if (!ran) {
            break;
        }
    }
    return ran;
}

Status RunDataCommand(const RunRequest& request, const UpdateService& updates) {
    ClosingSummary summary;
    // Made before any thread starts, so that SIGINT and SIGTERM reach only this watch. Once
    // saving has started, the log shows what was committed before the signal ends the process.
    const SignalWatch signals([&summary](int signal) {
        summary.Log();
        EndBySignal(signal);
    });
    const VersionCheck version_check(updates);

    auto db = OpenStore(request.db, [&request](DbSession& session) {
        return CreateRequestedNativeTables(session, request);
    });
    if (!db) {
        return db.error();
    }

    std::optional<LoadedDates> loaded;
    if (request.missing) {
        Result<LoadedDates> read = ReadLoadedDates(**db, SourceName(request.source),
                                                   request.first_date, request.last_date);
        if (!read) {
            return Wrap("Error reading the load ledger", read.error());
        }
        loaded = std::move(read).value();
    }
    summary.Begin();
    const Status ran = WalkServiceDates(**db, request, loaded ? &*loaded : nullptr, summary.Saved(),
                                        summary.Responses());
    summary.Log();
    return ran;
}

}  // namespace tarnwick
