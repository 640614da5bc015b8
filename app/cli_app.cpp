/*
 * Declares the commands services, run, status and follow, and turns the chosen one into a request.
 * While cli::App parses, the options' destinations write defaults and then typed values straight
 * into the Cli's given_ record. The command's action passes what it needs of that record to a
 * function such as RunAction or StatusAction and stores the result in request_, which Cli::Run
 * hands to the caller. The services command stores no request and calls a listing function
 * instead. The options of status and follow are picked from run's list, so that shared ones are
 * declared once.
 */
#include "app/cli_app.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/follow_action.hpp"
#include "app/run_action.hpp"
#include "app/services_action.hpp"
#include "app/status_action.hpp"

namespace tarnwick {
namespace {

using cli::FlagOption;
using cli::NumberWithDefault;
using cli::Option;
using cli::RequiredOption;
using cli::TextWithDefault;
using cli::ValueKind;

// The values of --source; the first is the default.
constexpr std::array<std::pair<const char*, DataSource>, 2> kSourceNames{{
    {"bmrs", DataSource::bmrs},
    {"insights", DataSource::insights},
}};

// Only names of kSourceNames reach here: the option takes no other.
DataSource SourceNamed(std::string_view name) {
    for (const auto& [source_name, source] : kSourceNames) {
        if (name == source_name) {
            return source;
        }
    }
    // Reached only when no name matches; it gives the same source as the first entry of the table.
    return DataSource::bmrs;
}

// The values of --tables; the first is the default.
constexpr std::array<std::pair<const char*, TableFamily>, 2> kTableNames{{
    {"legacy", TableFamily::legacy},
    {"insights", TableFamily::insights},
}};

// Used by services directly and by run through RunOptions, from which follow takes it too. In each
// case the value lands in the `tables` of the same record.
Option TablesOption(RunRequest& run) {
    return TextWithDefault(
        "tables", "",
        "Where the rows go: `TABLES` is legacy (a table per legacy record type) or insights (a "
        "typed table per Insights dataset in the schema insights, with --source insights)",
        kTableNames[0].first,
        [&run](const cli::OptionValue& value) {
            // Only the second name selects insights and anything else gives legacy, so a third
            // table family needs a change here as well as in kTableNames and in the list of
            // choices below.
            run.tables =
                value.text == kTableNames[1].first ? TableFamily::insights : TableFamily::legacy;
        },
        {kTableNames[0].first, kTableNames[1].first});
}

// The destinations and the waiver of --key keep references into `given`, so it must stay at the
// same address as long as the options are in use.
std::vector<Option> RunOptions(Cli::GivenOptions& given) {
    RunRequest& run = given.run;
    // --from and --to have no destination: their values stay in the Context, where the action
    // reads them. --no-password-prompt stores the opposite of what is typed: "-w" sets run.prompt
    // to false and "-w=false" sets it to true.
    return {
        RequiredOption("key", "k", ValueKind::text,
                       "The Scripting Key `KEY` for the Elexon service", cli::BindTo(run.api_key),
                       // The Insights API takes no key.
                       [&run] { return run.source == DataSource::insights; }),
        RequiredOption("service", "s", ValueKind::text,
                       "The name of the ELEXON Service `SERVICE` to be queried e.g. BOD, "
                       "PHYBMDATA, a comma-separated list of them (FREQ,FUELINST) or all. Check "
                       "the ELEXON API docs",
                       cli::BindTo(given.services)),
        RequiredOption("from", "f", ValueKind::date,
                       "The starting settlement date `2006-01-28` whose data is to be picked, or "
                       "yesterday or today (Great Britain days)",
                       nullptr),
        RequiredOption("to", "t", ValueKind::date,
                       "The ending settlement date `2006-01-29` whose data is to be picked, or "
                       "yesterday or today (Great Britain days)",
                       nullptr),
        TextWithDefault("dbhost", "H",
                        "The hostname `DB_HOST_NAME` of your PostgreSQL database server.",
                        "localhost", cli::BindTo(run.db.host)),
        TextWithDefault("dbuser", "U",
                        "The database user `DB_USER` for your PostgreSQL database server.",
                        "postgres", cli::BindTo(run.db.user)),
        RequiredOption("dbname", "N", ValueKind::text,
                       // fixed text, typo included
                       "The name `DB_NAME` of the PostgreSQL database t deposit the data.",
                       cli::BindTo(run.db.dbname)),
        NumberWithDefault("dbport", "P", "The port `5432` of your PostgreSQL database server.",
                          5432, cli::BindTo(run.db.port)),
        TextWithDefault(
            "source", "S",
            "Where the data comes from: `SOURCE` is bmrs (the legacy BMRS API) or insights (the "
            "BMRS Insights API)",
            kSourceNames[0].first,
            [&run](const cli::OptionValue& value) { run.source = SourceNamed(value.text); },
            {kSourceNames[0].first, kSourceNames[1].first}),
        FlagOption("no-password-prompt", "w",
                   "Never read the console: the database password comes from PGPASSWORD or the "
                   "password file (PGPASSFILE, default ~/.pgpass), and a newer version is only "
                   "logged",
                   [&run](const cli::OptionValue& value) { run.prompt = !value.on; }),
        NumberWithDefault("parallel", "j",
                          "Up to `N` requests to the Insights API in flight at once, 1 to 16 (not "
                          "with --source bmrs)",
                          kDefaultParallelRequests, cli::BindTo(run.parallel)),
        FlagOption("missing", "",
                   "Fetch only what the load ledger (the table tarnwick_loads) does not hold: "
                   "every record type and date already loaded from the source is left out",
                   cli::BindTo(run.missing)),
        TablesOption(run),
    };
}

// The database options of run, which status takes too.
std::vector<Option> StatusOptions(Cli::GivenOptions& given) {
    std::vector<Option> options;
    // RunOptions builds a fresh list on each call, so moving options out of it takes nothing away
    // from the run command.
    for (Option& option : RunOptions(given)) {
        // Options are matched by long name. One renamed in RunOptions must be renamed here too, or
        // it silently disappears from status. A new option of run stays out of status until it is
        // added here. --dbname remains required.
        if (option.name == "dbhost" || option.name == "dbuser" || option.name == "dbname" ||
            option.name == "dbport" || option.name == "no-password-prompt") {
            options.push_back(std::move(option));
        }
    }
    return options;
}

// The options of follow: run's without its dates, --key and --missing, and --poll.
std::vector<Option> FollowOptions(Cli::GivenOptions& given) {
    std::vector<Option> options;
    for (Option& option : RunOptions(given)) {
        // This filter names what is left out, the opposite of StatusOptions: a new option of run
        // also becomes an option of follow unless it is added here.
        if (option.name != "key" && option.name != "from" && option.name != "to" &&
            option.name != "missing") {
            options.push_back(std::move(option));
        }
    }
    // The interval goes into its own field of the record, not into the run request, because run
    // has no use for it.
    options.push_back(NumberWithDefault(
        "poll", "",
        "Look every `SECONDS` seconds at which datasets the Insights API has updated, and fetch "
        "those",
        kDefaultPollSeconds, cli::BindTo(given.poll_seconds)));
    return options;
}

}  // namespace

Result<std::optional<CommandRequest>> Cli::Run(const std::vector<std::string>& arguments) {
    // An optional that has been moved from still counts as holding a value. Without this reset, a
    // second Run that only shows help would return the emptied request of the first.
    request_.reset();
    // Usage errors and errors from a command's action come back through this one status.
    if (Status ran = app.Run(arguments); !ran) {
        return ran.error();
    }
    return std::move(request_);
}

Cli::Cli(const UpdateService& updates, const ServiceCatalogue& catalogue) {
    cli::Command services{
        .name = "services",
        .aliases = {},
        .usage = "Lists the available Services",
        .options = {TablesOption(given_.run)},
        .action = [this, &catalogue](cli::Context&) -> Status {
            // The default of --tables is written to given_ before the action is called, so the
            // field is settled even when the option is not typed. The lambda has no return
            // statement, so both listing calls must end the process rather than come back.
            if (given_.run.tables == TableFamily::insights) {
                ListNativeDatasetsAndExit();
            }
            ListServicesAndExit(catalogue);
        },
    };
    cli::Command run{
        .name = "run",
        .aliases = {},
        .usage = "Get data from ELEXON REST API and save it in Postgres DB",
        .options = RunOptions(given_),
        .action = [this, &catalogue, &updates](cli::Context& context) -> Status {
            // The context is passed besides the record because only it holds the dates. The
            // services are still the text as typed. On failure request_ stays empty and the error
            // travels back through App::Run to Cli::Run.
            Result<RunRequest> request =
                RunAction(context, given_.run, given_.services, catalogue, updates);
            if (!request) {
                return request.error();
            }
            request_ = std::move(request).value();
            return kOk;
        },
    };

    cli::Command status{
        .name = "status",
        .aliases = {},
        .usage =
            "Shows what the database holds: per record type its rows, the dates loaded, "
            "the gaps between them and the last load",
        .options = StatusOptions(given_),
        .action = [this](cli::Context&) -> Status {
            // Only the database settings and the prompt choice are used, so this action needs
            // neither the catalogue nor the update service.
            Result<StatusRequest> request = StatusAction(given_.run.db, given_.run.prompt);
            if (!request) {
                return request.error();
            }
            request_ = std::move(request).value();
            return kOk;
        },
    };

    cli::Command follow{
        .name = "follow",
        .aliases = {},
        .usage =
            "Keeps the tables current: fills the gap since the last follow, then fetches "
            "what the Insights API publishes until SIGINT or SIGTERM",
        .options = FollowOptions(given_),
        .action = [this, &catalogue, &updates](cli::Context& context) -> Status {
            // Works as the run action does, with the poll interval added. The different request
            // type fits the same request_, since CommandRequest can hold any of the three.
            Result<FollowRequest> request = FollowAction(context, given_.run, given_.services,
                                                         given_.poll_seconds, catalogue, updates);
            if (!request) {
                return request.error();
            }
            request_ = std::move(request).value();
            return kOk;
        },
    };

    // The order here is the order of the rows in the application's help. The help command is not
    // listed, because App keeps its own.
    app.commands = {std::move(services), std::move(run), std::move(status), std::move(follow)};
}

Cli MakeCommandLine(const UpdateService& updates, const ServiceCatalogue& catalogue) {
    // The returned temporary is constructed directly in the caller's object, with no copy or move.
    // The `this` pointers and references captured in the constructor therefore stay valid; a named
    // local could not be returned, since copying is deleted.
    return Cli(updates, catalogue);
}

}  // namespace tarnwick
