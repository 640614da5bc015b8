#include "app/data_run_command.hpp"

#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "extraction/querier/bmrs_source.hpp"
#include "extraction/querier/insights_source.hpp"
#include "extraction/querier/native_source.hpp"
#include "extraction/querier/settlement_walk.hpp"
#include "loading/db/connect.hpp"
#include "loading/db/load_ledger.hpp"
#include "loading/db/native_table_creation.hpp"
#include "loading/db/record_saving.hpp"
#include "loading/db/table_creation.hpp"
#include "model/insights_dataset.hpp"
#include "model/native_dataset.hpp"
#include "model/native_layouts.hpp"
#include "pipeline/data_run.hpp"
#include "pipeline/run_progress.hpp"
#include "pipeline/run_summary.hpp"
#include "platform/byte_budget.hpp"
#include "platform/console/console.hpp"
#include "platform/log.hpp"
#include "platform/signal_watch.hpp"
#include "settings/settings.hpp"
#include "support/schedules/periodic_job.hpp"
#include "support/updates/version_check_job.hpp"
#include "transformation/unmarshal/insights_reader.hpp"
#include "transformation/unmarshal/native_reader.hpp"
#include "transformation/unmarshal/unmarshal.hpp"
#include "utils/config/service_config.hpp"
#include "utils/time/great_britain_clock.hpp"

namespace tarnwick {
namespace {

constexpr std::chrono::hours kVersionCheckInterval{12};

// What the walk asks of the chosen source; the walk itself is the same for both.
RequestSource SourceFor(const CliArgs& args) {
    if (args.Tables == TableFamily::insights) {
        // The dataset was validated against the native catalogue before the run began.
        return NativeSource({FindNativeDataset(args.ServiceName)}, settings::kInsightsBaseUrl);
    }
    switch (args.Source) {
        case DataSource::insights:
            // The service was validated against the catalogue before the run began.
            return InsightsSource(GetConfig().at(args.ServiceName).Messages,
                                  settings::kInsightsBaseUrl);
        case DataSource::bmrs:
            break;
    }
    return BmrsSource(BmrsQuery{.serviceName = args.ServiceName,
                                .apiKey = args.ApiKey,
                                .isDateTimeRangeBased = args.IsDateTimeRangeBased,
                                .rangeQueryParams = args.RangeQueryParams});
}

const char* SourceName(DataSource source) {
    return source == DataSource::insights ? "insights" : "bmrs";
}

// The end of the last window that the requests for a date of a record type ask for: the end of
// the date on the Great Britain clock, or of the day after for the outturn datasets and TEMP.
// A native table's record type is its qualified name, "insights.agpt".
std::chrono::sys_seconds AskedUntil(std::string_view recordType, std::chrono::sys_days date) {
    const InsightsEndpoint* endpoint = nullptr;
    if (const InsightsDataset* dataset = FindInsightsDataset(recordType)) {
        endpoint = &dataset->endpoint;
    }
    for (const NativeDataset& dataset : NativeDatasets()) {
        if (endpoint == nullptr && NativeTableName(dataset) == recordType) {
            endpoint = &dataset.endpoint;
        }
    }
    const std::chrono::sys_days last = endpoint != nullptr ? endpoint->LastDayAsked(date) : date;
    return GreatBritainMidnight(last + std::chrono::days{1});
}

// What the walk of one service is told besides the service's settings.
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
    limits.maxBodyBytes = settings::kMaxAnswerBytes;
    limits.bodyBudget = &budget;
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

// Extraction and parsing of the chosen source; both sources share the walk and the saving.
// `answers` makes the requests.
DataRunStages StagesFor(const CliArgs& args, const WalkSettings& walk, HttpClient& answers) {
    // A legacy answer that cannot be read is not the legacy XML at all (a "No Content" answer is
    // no failure): the API's address answers with something else now.
    std::function<Result<ParsedResponse>(RawResponse)> parse =
        [](RawResponse response) -> Result<ParsedResponse> {
        Result<ParsedResponse> parsed = ReadBmrsXml(std::move(response));
        if (!parsed && parsed.error().kind() != ErrorKind::no_content) {
            return WithLegacyApiGone(parsed.error());
        }
        return parsed;
    };
    if (args.Source == DataSource::insights) {
        auto reader = std::make_shared<InsightsReader>();
        auto native = std::make_shared<NativeReader>();
        parse = [reader, native](RawResponse response) {
            if (IsNativeResponse(response)) {
                return native->Read(std::move(response));
            }
            return reader->Read(std::move(response));
        };
    }
    WalkOptions options;
    options.client = &answers;
    // The legacy source is asked one request at a time; the command line refuses -j with it.
    options.parallel =
        args.Source == DataSource::insights ? static_cast<std::size_t>(args.Parallel) : 1;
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
        .extract =
            [range = WalkRange{args.ServiceName, args.StartSettlementDate, args.EndSettlementDate},
             source = SourceFor(args), legacy = args.Source == DataSource::bmrs,
             options = std::move(options), commandStop = walk.stop](
                std::stop_token stop, BoundedQueue<RawResponse>& rawData) -> Status {
            WalkOptions withStop = options;
            std::stop_source either;
            const std::stop_callback onRunStop(stop, [&either] { either.request_stop(); });
            const std::stop_callback onCommandStop(commandStop,
                                                   [&either] { either.request_stop(); });
            withStop.stop = either.get_token();
            Status walked = WalkSettlementDates(range, source, rawData, withStop);
            if (!walked && legacy) {
                return WithLegacyApiGone(walked.error());
            }
            return walked;
        },
        .parse = std::move(parse),
        .save = nullptr,
    };
}

// The settings of one service of the run.
CliArgs ServiceRun(const CliArgs& args, const std::string& service) {
    CliArgs serviceArgs = args;
    if (args.Tables == TableFamily::insights) {
        serviceArgs.ServiceName = service;
        return serviceArgs;
    }
    const ServiceConfig& config = GetConfig().at(service);
    serviceArgs.ServiceName = service;
    serviceArgs.IsDateTimeRangeBased = config.IsDateTimeRangeBased;
    serviceArgs.RangeQueryParams = config.RangeQueryParams;
    return serviceArgs;
}

}  // namespace

HttpLimits InsightsLimits() {
    HttpLimits limits;
    limits.lowSpeedBytes = 1024;
    limits.lowSpeedTime = std::chrono::seconds{settings::kInsightsLowSpeedSeconds};
    limits.maxBodyBytes = settings::kMaxAnswerBytes;
    return limits;
}

Status WalkServiceDates(DbSession& db, const CliArgs& args, const LoadedDates* leaveOut,
                        SavedRecordTally& saved, ResponseCounts& responses, std::stop_token stop) {
    const auto days =
        static_cast<std::size_t>((std::chrono::floor<std::chrono::days>(args.EndSettlementDate) -
                                  std::chrono::floor<std::chrono::days>(args.StartSettlementDate))
                                     .count());
    const bool console = console::CheckConsole(console::StandardOutput()).ok();
    // A date is entered complete only when the walk began after the last window asked for it.
    const auto walkBegan =
        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());

    ByteBudget answerBudget(kAnswerBudgetBytes);
    const std::unique_ptr<HttpClient> answers =
        NewHttpClient(AnswerLimits(args.Source, answerBudget));
    RecordSaver saver(db, &saved);
    LoadLedgerWriter ledger(db, SourceName(args.Source), walkBegan);
    Status ran;
    for (const std::string& service : args.ServiceNames) {
        const CliArgs serviceArgs = ServiceRun(args, service);
        RunProgress progress(std::cout, days, !console);
        DataRunStages stages =
            StagesFor(serviceArgs, WalkSettings{&progress, console, leaveOut, stop}, *answers);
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

Status RunDataCommand(const CliArgs& args, const UpdateService& updates) {
    SavedRecordTally saved;
    ResponseCounts responses;
    std::chrono::steady_clock::time_point started;
    // Set while saving runs and its closing summary is yet to be shown.
    std::atomic<bool> summaryOwed = false;
    // Made before any thread starts, so that SIGINT and SIGTERM reach only this watch. Once
    // saving has started, the log shows what was committed before the signal ends the process.
    const SignalWatch signals([&](int signal) {
        if (summaryOwed.exchange(false)) {
            log::Print(FormatRunSummary(saved.InTableOrder(), responses,
                                        std::chrono::steady_clock::now() - started));
        }
        EndBySignal(signal);
    });

    std::optional<PeriodicJob> versionCheck;
    if (updates.Exists()) {
        versionCheck.emplace(kVersionCheckInterval,
                             [&updates](std::stop_token stop) { LogLatestVersion(updates, stop); });
    }

    auto db =
        ConnectToDb(DbOptions{args.DbHost, args.DbUser, args.DbPassword, args.DbName, args.DbPort});
    if (!db) {
        return Wrap("Error connecting to Database", db.error());
    }
    // A table of the ledger's name that is someone else's stops the run before any table is made.
    if (Status checked = CheckLoadLedger(**db); !checked) {
        return Wrap("Error creating the Database tables", checked.error());
    }
    if (Status created = CreateAllRawTables(**db); !created) {
        return Wrap("Error creating the Database tables", created.error());
    }
    if (Status created = CreateLoadLedger(**db); !created) {
        return Wrap("Error creating the Database tables", created.error());
    }
    if (args.Tables == TableFamily::insights) {
        std::vector<const Layout*> native;
        for (const std::string& code : args.ServiceNames) {
            native.push_back(&NativeLayoutOf(*FindNativeDataset(code)));
        }
        if (Status created = CreateNativeTables(**db, native); !created) {
            return Wrap("Error creating the Database tables", created.error());
        }
    }

    const auto firstDate = std::chrono::floor<std::chrono::days>(args.StartSettlementDate);
    const auto days = static_cast<std::size_t>(
        (std::chrono::floor<std::chrono::days>(args.EndSettlementDate) - firstDate).count());
    std::optional<LoadedDates> loaded;
    if (args.Missing) {
        Result<LoadedDates> read =
            ReadLoadedDates(**db, SourceName(args.Source), firstDate,
                            firstDate + std::chrono::days{static_cast<std::int64_t>(days) - 1});
        if (!read) {
            return Wrap("Error reading the load ledger", read.error());
        }
        loaded = std::move(read).value();
    }
    started = std::chrono::steady_clock::now();
    summaryOwed = true;
    const Status ran = WalkServiceDates(**db, args, loaded ? &*loaded : nullptr, saved, responses);
    if (summaryOwed.exchange(false)) {
        log::Print(FormatRunSummary(saved.InTableOrder(), responses,
                                    std::chrono::steady_clock::now() - started));
    }
    return ran;
}

}  // namespace tarnwick
