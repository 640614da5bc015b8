#include "app/cli_app.hpp"

#include <array>
#include <string>
#include <utility>

#include "app/follow_action.hpp"
#include "app/run_action.hpp"
#include "app/services_action.hpp"
#include "app/status_action.hpp"

namespace tarnwick {
namespace {

using cli::Option;
using cli::ValueKind;

// The values of --source; the first is the default.
constexpr std::array<std::pair<const char*, DataSource>, 2> kSourceNames{{
    {"bmrs", DataSource::bmrs},
    {"insights", DataSource::insights},
}};

// Only names of kSourceNames reach here: the option takes no other.
DataSource SourceNamed(std::string_view name) {
    for (const auto& [sourceName, source] : kSourceNames) {
        if (name == sourceName) {
            return source;
        }
    }
    return DataSource::bmrs;
}

// The values of --tables; the first is the default.
constexpr std::array<std::pair<const char*, TableFamily>, 2> kTableNames{{
    {"legacy", TableFamily::legacy},
    {"insights", TableFamily::insights},
}};

Option TablesOption(CliArgs& args) {
    return Option{.Name = "tables",
                  .Alias = "",
                  .Kind = ValueKind::text,
                  .Usage =
                      "Where the rows go: `TABLES` is legacy (a table per legacy record type) or "
                      "insights (a typed table per Insights dataset in the schema insights, with "
                      "--source insights)",
                  .Required = false,
                  .Waived = nullptr,
                  .Default = cli::OptionValue::Text(kTableNames[0].first),
                  .DefaultText = kTableNames[0].first,
                  .Destination =
                      [&args](const cli::OptionValue& value) {
                          args.Tables = value.text == kTableNames[1].first ? TableFamily::insights
                                                                           : TableFamily::legacy;
                      },
                  .Choices = {kTableNames[0].first, kTableNames[1].first}};
}

std::vector<Option> RunOptions(CliArgs& args) {
    return {
        Option{.Name = "key",
               .Alias = "k",
               .Kind = ValueKind::text,
               .Usage = "The Scripting Key `KEY` for the Elexon service",
               .Required = true,
               // The Insights API takes no key.
               .Waived = [&args] { return args.Source == DataSource::insights; },
               .Default = std::nullopt,
               .DefaultText = "",
               .Destination = cli::BindTo(args.ApiKey),
               .Choices = {}},
        Option{.Name = "service",
               .Alias = "s",
               .Kind = ValueKind::text,
               .Usage = "The name of the ELEXON Service `SERVICE` to be queried e.g. BOD, "
                        "PHYBMDATA, a comma-separated list of them (FREQ,FUELINST) or all. Check "
                        "the ELEXON API docs",
               .Required = true,
               .Waived = nullptr,
               .Default = std::nullopt,
               .DefaultText = "",
               .Destination = cli::BindTo(args.ServiceName),
               .Choices = {}},
        Option{.Name = "from",
               .Alias = "f",
               .Kind = ValueKind::date,
               .Usage = "The starting settlement date `2006-01-28` whose data is to be picked, or "
                        "yesterday or today (Great Britain days)",
               .Required = true,
               .Waived = nullptr,
               .Default = std::nullopt,
               .DefaultText = "",
               .Destination = nullptr,
               .Choices = {}},
        Option{.Name = "to",
               .Alias = "t",
               .Kind = ValueKind::date,
               .Usage = "The ending settlement date `2006-01-29` whose data is to be picked, or "
                        "yesterday or today (Great Britain days)",
               .Required = true,
               .Waived = nullptr,
               .Default = std::nullopt,
               .DefaultText = "",
               .Destination = nullptr,
               .Choices = {}},
        Option{.Name = "dbhost",
               .Alias = "H",
               .Kind = ValueKind::text,
               .Usage = "The hostname `DB_HOST_NAME` of your PostgreSQL database server.",
               .Required = false,
               .Waived = nullptr,
               .Default = cli::OptionValue::Text("localhost"),
               .DefaultText = "localhost",
               .Destination = cli::BindTo(args.DbHost),
               .Choices = {}},
        Option{.Name = "dbuser",
               .Alias = "U",
               .Kind = ValueKind::text,
               .Usage = "The database user `DB_USER` for your PostgreSQL database server.",
               .Required = false,
               .Waived = nullptr,
               .Default = cli::OptionValue::Text("postgres"),
               .DefaultText = "postgres",
               .Destination = cli::BindTo(args.DbUser),
               .Choices = {}},
        Option{.Name = "dbname",
               .Alias = "N",
               .Kind = ValueKind::text,
               .Usage = "The name `DB_NAME` of the PostgreSQL database t deposit the data.",
               .Required = true,
               .Waived = nullptr,
               .Default = std::nullopt,
               .DefaultText = "",
               .Destination = cli::BindTo(args.DbName),
               .Choices = {}},
        Option{.Name = "dbport",
               .Alias = "P",
               .Kind = ValueKind::int64,
               .Usage = "The port `5432` of your PostgreSQL database server.",
               .Required = false,
               .Waived = nullptr,
               .Default = cli::OptionValue::Number(5432),
               .DefaultText = "5432",
               .Destination = cli::BindTo(args.DbPort),
               .Choices = {}},
        Option{
            .Name = "source",
            .Alias = "S",
            .Kind = ValueKind::text,
            .Usage = "Where the data comes from: `SOURCE` is bmrs (the legacy BMRS API) or "
                     "insights (the BMRS Insights API)",
            .Required = false,
            .Waived = nullptr,
            .Default = cli::OptionValue::Text(kSourceNames[0].first),
            .DefaultText = kSourceNames[0].first,
            .Destination =
                [&args](const cli::OptionValue& value) { args.Source = SourceNamed(value.text); },
            .Choices = {kSourceNames[0].first, kSourceNames[1].first}},
        Option{.Name = "no-password-prompt",
               .Alias = "w",
               .Kind = ValueKind::flag,
               .Usage = "Never read the console: the database password comes from PGPASSWORD or "
                        "the password file (PGPASSFILE, default ~/.pgpass), and a newer version "
                        "is only logged",
               .Required = false,
               .Waived = nullptr,
               .Default = std::nullopt,
               .DefaultText = "",
               .Destination = cli::BindTo(args.NoPasswordPrompt),
               .Choices = {}},
        Option{.Name = "parallel",
               .Alias = "j",
               .Kind = ValueKind::int64,
               .Usage = "Up to `N` requests to the Insights API in flight at once, 1 to 16 (not "
                        "with --source bmrs)",
               .Required = false,
               .Waived = nullptr,
               .Default = cli::OptionValue::Number(kDefaultParallelRequests),
               .DefaultText = std::to_string(kDefaultParallelRequests),
               .Destination = cli::BindTo(args.Parallel),
               .Choices = {}},
        Option{.Name = "missing",
               .Alias = "",
               .Kind = ValueKind::flag,
               .Usage = "Fetch only what the load ledger (the table tarnwick_loads) does not "
                        "hold: every record type and date already loaded from the source is "
                        "left out",
               .Required = false,
               .Waived = nullptr,
               .Default = std::nullopt,
               .DefaultText = "",
               .Destination = cli::BindTo(args.Missing),
               .Choices = {}},
        TablesOption(args),
    };
}

// The database options of run, which status takes too.
std::vector<Option> StatusOptions(CliArgs& args) {
    std::vector<Option> options;
    for (Option& option : RunOptions(args)) {
        if (option.Name == "dbhost" || option.Name == "dbuser" || option.Name == "dbname" ||
            option.Name == "dbport" || option.Name == "no-password-prompt") {
            options.push_back(std::move(option));
        }
    }
    return options;
}

// The options of follow: run's without its dates, --key and --missing, and --poll.
std::vector<Option> FollowOptions(CliArgs& args) {
    std::vector<Option> options;
    for (Option& option : RunOptions(args)) {
        if (option.Name != "key" && option.Name != "from" && option.Name != "to" &&
            option.Name != "missing") {
            options.push_back(std::move(option));
        }
    }
    options.push_back(Option{
        .Name = "poll",
        .Alias = "",
        .Kind = ValueKind::int64,
        .Usage = "Look every `SECONDS` seconds at which datasets the Insights API has updated, and "
                 "fetch those",
        .Required = false,
        .Waived = nullptr,
        .Default = cli::OptionValue::Number(kDefaultPollSeconds),
        .DefaultText = std::to_string(kDefaultPollSeconds),
        .Destination = cli::BindTo(args.PollSeconds),
        .Choices = {}});
    return options;
}

}  // namespace

Result<std::optional<CliArgs>> Cli::Run(const std::vector<std::string>& arguments) {
    if (Status ran = App.Run(arguments); !ran) {
        return ran.error();
    }
    if (!*validated_) {
        return std::optional<CliArgs>();
    }
    return std::optional<CliArgs>(*args_);
}

Cli MakeCommandLine(const UpdateService& updates, const ServiceCatalogue& permittedServiceConfigs) {
    auto args = std::make_shared<CliArgs>();
    auto validated = std::make_shared<bool>(false);
    auto catalogue = std::make_shared<const ServiceCatalogue>(permittedServiceConfigs);

    cli::Command services{
        .Name = "services",
        .Aliases = {},
        .Usage = "Lists the available Services",
        .Options = {TablesOption(*args)},
        .Action = [catalogue, args](cli::Context&) -> Status {
            if (args->Tables == TableFamily::insights) {
                ListNativeDatasetsAndExit();
            }
            ListServicesAndExit(*catalogue);
        },
    };
    cli::Command run{
        .Name = "run",
        .Aliases = {},
        .Usage = "Get data from ELEXON REST API and save it in Postgres DB",
        .Options = RunOptions(*args),
        .Action = [args, catalogue, validated, &updates](cli::Context& context) -> Status {
            if (Status ran = RunAction(context, *args, *catalogue, updates); !ran) {
                return ran;
            }
            *validated = true;
            return kOk;
        },
    };

    cli::Command status{
        .Name = "status",
        .Aliases = {},
        .Usage =
            "Shows what the database holds: per record type its rows, the dates loaded, "
            "the gaps between them and the last load",
        .Options = StatusOptions(*args),
        .Action = [args, validated](cli::Context&) -> Status {
            if (Status ran = StatusAction(*args); !ran) {
                return ran;
            }
            *validated = true;
            return kOk;
        },
    };

    cli::Command follow{
        .Name = "follow",
        .Aliases = {},
        .Usage =
            "Keeps the tables current: fills the gap since the last follow, then fetches "
            "what the Insights API publishes until SIGINT or SIGTERM",
        .Options = FollowOptions(*args),
        .Action = [args, catalogue, validated, &updates](cli::Context& context) -> Status {
            if (Status followed = FollowAction(context, *args, *catalogue, updates); !followed) {
                return followed;
            }
            *validated = true;
            return kOk;
        },
    };

    Cli generated;
    generated.App.Commands = {std::move(services), std::move(run), std::move(status),
                              std::move(follow)};
    generated.args_ = std::move(args);
    generated.validated_ = std::move(validated);
    return generated;
}

}  // namespace tarnwick
