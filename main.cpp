#include <signal.h>

#include <atomic>
#include <chrono>
#include <functional>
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
#include "loading/db/record_saving.hpp"
#include "loading/db/table_creation.hpp"
#include "pipeline/data_run.hpp"
#include "pipeline/run_summary.hpp"
#include "platform/log.hpp"
#include "platform/signal_watch.hpp"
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
                                  settings::kInsightsBaseUrl, args.StartSettlementDate);
        case DataSource::bmrs:
            break;
    }
    return BmrsSource(BmrsQuery{.serviceName = args.ServiceName,
                                .apiKey = args.ApiKey,
                                .isDateTimeRangeBased = args.IsDateTimeRangeBased,
                                .rangeQueryParams = args.RangeQueryParams});
}

// An Insights answer moves at least 1 kB a second; a server that drips its bytes slower, for the
// built-in time, fails the transfer, which is then tried again as any failed one.
HttpLimits InsightsLimits() {
    HttpLimits limits;
    limits.lowSpeedBytes = 1024;
    limits.lowSpeedTime = std::chrono::seconds{settings::kInsightsLowSpeedSeconds};
    return limits;
}

// Extraction and parsing of the chosen source; both sources share the walk and the saving.
// `insightsClient` makes the Insights requests.
DataRunStages StagesFor(const CliArgs& args, HttpClient& insightsClient) {
    std::function<Result<ParsedData>(const BMRSData&)> parse = UnmarshalElexonData;
    if (args.Source == DataSource::insights) {
        auto reader = std::make_shared<InsightsReader>();
        parse = [reader](const BMRSData& response) { return reader->Read(response); };
    }
    return DataRunStages{
        .extract =
            [range = WalkRange{args.ServiceName, args.StartSettlementDate, args.EndSettlementDate},
             source = SourceFor(args),
             client = args.Source == DataSource::insights ? &insightsClient : &SharedHttpClient()](
                std::stop_token stop, BoundedQueue<BMRSData>& rawData) {
                return WalkSettlementDates(range, source, rawData,
                                           WalkOptions{.client = client, .stop = stop});
            },
        .parse = std::move(parse),
        .save = nullptr,
    };
}

// The data run that follows a validated command line. Every failure ends the process here with
// its fatal line; a complete run returns the exit status 0.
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

    const std::unique_ptr<HttpClient> insightsClient = NewHttpClient(InsightsLimits());
    RecordSaver saver(**db, &saved);
    DataRunStages stages = StagesFor(args, *insightsClient);
    started = std::chrono::steady_clock::now();
    summaryOwed = true;
    stages.save = [&](const std::vector<Record>& records) { return saver.Save(records); };
    Status failed = RunDataRun(stages, responses);
    if (summaryOwed.exchange(false)) {
        log::Print(FormatRunSummary(saved.InTableOrder(), responses,
                                    std::chrono::steady_clock::now() - started));
    }
    if (failed) {
        log::Fatal(failed->text());
    }
    return 0;
}

}  // namespace
}  // namespace tarnwick

int main(int argc, char** argv) {
    using namespace tarnwick;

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
    return RunValidatedDataRun(**validated, updates);
}
