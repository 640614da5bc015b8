#include <malloc.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "app/cli_app.hpp"
#include "app/cli_args.hpp"
#include "extraction/querier/bmrs_source.hpp"
#include "extraction/querier/insights_source.hpp"
#include "extraction/querier/settlement_walk.hpp"
#include "loading/db/connect.hpp"
#include "loading/db/load_ledger.hpp"
#include "loading/db/load_status.hpp"
#include "loading/db/record_saving.hpp"
#include "loading/db/table_creation.hpp"
#include "pipeline/data_run.hpp"
#include "pipeline/run_progress.hpp"
#include "pipeline/run_summary.hpp"
#include "platform/console/console.hpp"
#include "platform/log.hpp"
#include "platform/signal_watch.hpp"
#include "platform/standard_streams.hpp"
#include "settings/settings.hpp"
#include "support/schedules/periodic_job.hpp"
#include "support/updates/update_service.hpp"
#include "support/updates/version_check_job.hpp"
#include "transformation/unmarshal/insights_reader.hpp"
#include "transformation/unmarshal/unmarshal.hpp"
#include "utils/config/service_config.hpp"

namespace tarnwick {
namespace {

constexpr std::chrono::hours kVersionCheckInterval{12};

// What the walk asks of the chosen source; the walk itself is the same for both.
RequestSource SourceFor(const CliArgs& args) {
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

// Answers received and not yet read, and those being received, are held within this many bytes
// whatever -j: a request waits before it is sent until its answer fits (see ByteBudget).
constexpr std::size_t kAnswerBudgetBytes = std::size_t{32} << 20;

// The limits of the run's requests for answers. An Insights answer moves at least 1 kB a second;
// a server that drips its bytes slower, for the built-in time, fails the transfer, which is then
// tried again as any failed one.
HttpLimits AnswerLimits(DataSource source, ByteBudget& budget) {
    HttpLimits limits;
    if (source == DataSource::insights) {
        limits.lowSpeedBytes = 1024;
        limits.lowSpeedTime = std::chrono::seconds{settings::kInsightsLowSpeedSeconds};
    }
    limits.maxBodyBytes = settings::kMaxAnswerBytes;
    limits.bodyBudget = &budget;
    return limits;
}

const char* SourceName(DataSource source) {
    return source == DataSource::insights ? "insights" : "bmrs";
}

// What the walk of one service is told besides the service's settings.
struct WalkSettings {
    RunProgress* progress = nullptr;
    bool console = true;                    // standard output is a console: a progress line
    const LoadedDates* leaveOut = nullptr;  // with --missing
};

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
    std::function<Result<ParsedData>(BMRSData)> parse =
        [](BMRSData response) -> Result<ParsedData> {
        Result<ParsedData> parsed = UnmarshalElexonData(std::move(response));
        if (!parsed && parsed.error().kind() != ErrorKind::no_content) {
            return WithLegacyApiGone(parsed.error());
        }
        return parsed;
    };
    if (args.Source == DataSource::insights) {
        auto reader = std::make_shared<InsightsReader>();
        parse = [reader](BMRSData response) { return reader->Read(std::move(response)); };
    }
    WalkOptions options;
    options.client = &answers;
    // The legacy source is asked one request at a time; the command line refuses -j with it.
    options.parallel =
        args.Source == DataSource::insights ? static_cast<std::size_t>(args.Parallel) : 1;
    options.progressLine = walk.console;
    if (walk.leaveOut != nullptr) {
        options.leaveOut = [loaded = walk.leaveOut](std::string_view dataset,
                                                    std::chrono::sys_days date) {
            return loaded->contains(std::pair{std::string(dataset), date});
        };
    }
    options.dateLeftOut = [progress = walk.progress](std::chrono::sys_days date) {
        progress->LeftOut(date);
    };
    return DataRunStages{
        .extract =
            [range = WalkRange{args.ServiceName, args.StartSettlementDate, args.EndSettlementDate},
             source = SourceFor(args), legacy = args.Source == DataSource::bmrs,
             options = std::move(options)](std::stop_token stop,
                                           BoundedQueue<BMRSData>& rawData) -> Status {
            WalkOptions withStop = options;
            withStop.stop = std::move(stop);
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
    const ServiceConfig& config = GetConfig().at(service);
    serviceArgs.ServiceName = service;
    serviceArgs.IsDateTimeRangeBased = config.IsDateTimeRangeBased;
    serviceArgs.RangeQueryParams = config.RangeQueryParams;
    return serviceArgs;
}

// The data run that follows a validated command line: each service in turn, under one closing
// summary. Every failure ends the process here with its fatal line; a complete run returns the
// exit status 0.
int RunValidatedDataRun(const CliArgs& args, const UpdateService& updates) {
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
    ExitIfError(db.status(), "Error connecting to Database: ");
    ExitIfError(CreateAllRawTables(**db), "Error creating the Database tables: ");
    ExitIfError(CreateLoadLedger(**db), "Error creating the Database tables: ");

    const auto firstDate = std::chrono::floor<std::chrono::days>(args.StartSettlementDate);
    const auto days = static_cast<std::size_t>(
        (std::chrono::floor<std::chrono::days>(args.EndSettlementDate) - firstDate).count());
    std::optional<LoadedDates> loaded;
    if (args.Missing) {
        Result<LoadedDates> read =
            ReadLoadedDates(**db, SourceName(args.Source), firstDate,
                            firstDate + std::chrono::days{static_cast<std::int64_t>(days) - 1});
        ExitIfError(read.status(), "Error reading the load ledger: ");
        loaded = std::move(read).value();
    }
    const bool console = console::CheckConsole(console::StandardOutput()).ok();

    ByteBudget answerBudget(kAnswerBudgetBytes);
    const std::unique_ptr<HttpClient> answers =
        NewHttpClient(AnswerLimits(args.Source, answerBudget));
    RecordSaver saver(**db, &saved);
    LoadLedgerWriter ledger(**db, SourceName(args.Source));
    started = std::chrono::steady_clock::now();
    summaryOwed = true;
    Status ran;
    for (const std::string& service : args.ServiceNames) {
        const CliArgs serviceArgs = ServiceRun(args, service);
        RunProgress progress(std::cout, days, !console);
        DataRunStages stages = StagesFor(
            serviceArgs, WalkSettings{&progress, console, loaded ? &*loaded : nullptr}, *answers);
        stages.save = [&](ParsedData& parsed) { return saver.Save(parsed); };
        stages.stored = [&](const StoredResponse& response) -> Status {
            if (!response.dataset.empty() && response.settlementDate) {
                if (Status entered = ledger.Stored(response.dataset, *response.settlementDate,
                                                   response.responsesOfDataset,
                                                   static_cast<std::int64_t>(response.records));
                    !entered) {
                    return entered;
                }
            }
            progress.Stored(response);
            return kOk;
        };
        ran = RunDataRun(stages, responses);
        progress.Finish();
        if (!ran) {
            break;
        }
    }
    if (summaryOwed.exchange(false)) {
        log::Print(FormatRunSummary(saved.InTableOrder(), responses,
                                    std::chrono::steady_clock::now() - started));
    }
    if (!ran) {
        log::Fatal(ran.error().text());
    }
    return 0;
}

// `status`: what the database holds, on standard output.
int ShowLoadStatus(const CliArgs& args) {
    auto db =
        ConnectToDb(DbOptions{args.DbHost, args.DbUser, args.DbPassword, args.DbName, args.DbPort});
    ExitIfError(db.status(), "Error connecting to Database: ");
    Result<std::string> report = LoadStatusReport(**db);
    ExitIfError(report.status(), "Error reading the load ledger: ");
    std::cout << *report;
    std::cout.flush();
    return 0;
}

}  // namespace
}  // namespace tarnwick

int main(int argc, char** argv) {
    using namespace tarnwick;

    // A service manager or script may start the program with a standard stream closed (`>&-`):
    // the first database socket would then take its number and receive the log and progress.
    OpenClosedStandardStreams();

    // Answers arrive, and rows are packed, in blocks of about 1 MiB on many threads. Left to
    // itself the allocator soon keeps such blocks in each thread's own arena after they are freed,
    // where only that thread can use them again, so the memory kept would grow with -j whatever
    // is actually held. Given their own mappings, they go back to the system as they are freed.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);

    // A closed standard output (a reader such as `head` that has seen enough) must not end a
    // run: writing to it fails instead, the progress display stops, and the run goes on with its
    // log on standard error.
    signal(SIGPIPE, SIG_IGN);

    const UpdateService updates(settings::kUpdateBaseUrl, settings::kVersion,
                                settings::kProductName);
    Cli cli = GenerateCliApp(updates, GetConfig());
    Result<std::optional<CliArgs>> validated = cli.Run(std::vector<std::string>(argv, argv + argc));
    ExitIfError(validated.status(), "Error running CLI App: ");
    if (!validated->has_value()) {
        return 0;  // help was shown: there is no data run to do
    }
    if ((*validated)->Command == Command::status) {
        return ShowLoadStatus(**validated);
    }
    return RunValidatedDataRun(**validated, updates);
}
