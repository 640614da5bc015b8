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
    return Option{.name = "tables",
                  .alias = "",
                  .kind = ValueKind::text,
                  .usage =
                      "Where the rows go: `TABLES` is legacy (a table per legacy record type) or "
                      "insights (a typed table per Insights dataset in the schema insights, with "
                      "--source insights)",
                  .required = false,
                  .waived = nullptr,
                  .default_value = cli::OptionValue::Text(kTableNames[0].first),
                  .default_text = kTableNames[0].first,
                  .destination =
                      [&args](const cli::OptionValue& value) {
                          args.Tables = value.text == kTableNames[1].first ? TableFamily::insights
                                                                           : TableFamily::legacy;
                      },
                  .choices = {kTableNames[0].first, kTableNames[1].first}};
}

std::vector<Option> RunOptions(CliArgs& args) {
    return {
        Option{.name = "key",
               .alias = "k",
               .kind = ValueKind::text,
               .usage = "The Scripting Key `KEY` for the Elexon service",
               .required = true,
               // The Insights API takes no key.
               .waived = [&args] { return args.Source == DataSource::insights; },
               .default_value = std::nullopt,
               .default_text = "",
               .destination = cli::BindTo(args.ApiKey),
               .choices = {}},
        Option{.name = "service",
               .alias = "s",
               .kind = ValueKind::text,
               .usage = "The name of the ELEXON Service `SERVICE` to be queried e.g. BOD, "
                        "PHYBMDATA, a comma-separated list of them (FREQ,FUELINST) or all. Check "
                        "the ELEXON API docs",
               .required = true,
               .waived = nullptr,
               .default_value = std::nullopt,
               .default_text = "",
               .destination = cli::BindTo(args.ServiceName),
               .choices = {}},
        Option{.name = "from",
               .alias = "f",
               .kind = ValueKind::date,
               .usage = "The starting settlement date `2006-01-28` whose data is to be picked, or "
                        "yesterday or today (Great Britain days)",
               .required = true,
               .waived = nullptr,
               .default_value = std::nullopt,
               .default_text = "",
               .destination = nullptr,
               .choices = {}},
        Option{.name = "to",
               .alias = "t",
               .kind = ValueKind::date,
               .usage = "The ending settlement date `2006-01-29` whose data is to be picked, or "
                        "yesterday or today (Great Britain days)",
               .required = true,
               .waived = nullptr,
               .default_value = std::nullopt,
               .default_text = "",
               .destination = nullptr,
               .choices = {}},
        Option{.name = "dbhost",
               .alias = "H",
               .kind = ValueKind::text,
               .usage = "The hostname `DB_HOST_NAME` of your PostgreSQL database server.",
               .required = false,
               .waived = nullptr,
               .default_value = cli::OptionValue::Text("localhost"),
               .default_text = "localhost",
               .destination = cli::BindTo(args.DbHost),
               .choices = {}},
        Option{.name = "dbuser",
               .alias = "U",
               .kind = ValueKind::text,
               .usage = "The database user `DB_USER` for your PostgreSQL database server.",
               .required = false,
               .waived = nullptr,
               .default_value = cli::OptionValue::Text("postgres"),
               .default_text = "postgres",
               .destination = cli::BindTo(args.DbUser),
               .choices = {}},
        Option{.name = "dbname",
               .alias = "N",
               .kind = ValueKind::text,
               .usage = "The name `DB_NAME` of the PostgreSQL database t deposit the data.",
               .required = true,
               .waived = nullptr,
               .default_value = std::nullopt,
               .default_text = "",
               .destination = cli::BindTo(args.DbName),
               .choices = {}},
        Option{.name = "dbport",
               .alias = "P",
               .kind = ValueKind::int64,
               .usage = "The port `5432` of your PostgreSQL database server.",
               .required = false,
               .waived = nullptr,
               .default_value = cli::OptionValue::Number(5432),
               .default_text = "5432",
               .destination = cli::BindTo(args.DbPort),
               .choices = {}},
        Option{
            .name = "source",
            .alias = "S",
            .kind = ValueKind::text,
            .usage = "Where the data comes from: `SOURCE` is bmrs (the legacy BMRS API) or "
                     "insights (the BMRS Insights API)",
            .required = false,
            .waived = nullptr,
            .default_value = cli::OptionValue::Text(kSourceNames[0].first),
            .default_text = kSourceNames[0].first,
            .destination =
                [&args](const cli::OptionValue& value) { args.Source = SourceNamed(value.text); },
            .choices = {kSourceNames[0].first, kSourceNames[1].first}},
        Option{.name = "no-password-prompt",
               .alias = "w",
               .kind = ValueKind::flag,
               .usage = "Never read the console: the database password comes from PGPASSWORD or "
                        "the password file (PGPASSFILE, default ~/.pgpass), and a newer version "
                        "is only logged",
               .required = false,
               .waived = nullptr,
               .default_value = std::nullopt,
               .default_text = "",
               .destination = cli::BindTo(args.NoPasswordPrompt),
               .choices = {}},
        Option{.name = "parallel",
               .alias = "j",
               .kind = ValueKind::int64,
               .usage = "Up to `N` requests to the Insights API in flight at once, 1 to 16 (not "
                        "with --source bmrs)",
               .required = false,
               .waived = nullptr,
               .default_value = cli::OptionValue::Number(kDefaultParallelRequests),
               .default_text = std::to_string(kDefaultParallelRequests),
               .destination = cli::BindTo(args.Parallel),
               .choices = {}},
        Option{.name = "missing",
               .alias = "",
               .kind = ValueKind::flag,
               .usage = "Fetch only what the load ledger (the table tarnwick_loads) does not "
                        "hold: every record type and date already loaded from the source is "
                        "left out",
               .required = false,
               .waived = nullptr,
               .default_value = std::nullopt,
               .default_text = "",
               .destination = cli::BindTo(args.Missing),
               .choices = {}},
        TablesOption(args),
    };
}

// The database options of run, which status takes too.
std::vector<Option> StatusOptions(CliArgs& args) {
    std::vector<Option> options;
    for (Option& option : RunOptions(args)) {
        if (option.name == "dbhost" || option.name == "dbuser" || option.name == "dbname" ||
            option.name == "dbport" || option.name == "no-password-prompt") {
            options.push_back(std::move(option));
        }
    }
    return options;
}

// The options of follow: run's without its dates, --key and --missing, and --poll.
std::vector<Option> FollowOptions(CliArgs& args) {
    std::vector<Option> options;
    for (Option& option : RunOptions(args)) {
        if (option.name != "key" && option.name != "from" && option.name != "to" &&
            option.name != "missing") {
            options.push_back(std::move(option));
        }
    }
    options.push_back(Option{
        .name = "poll",
        .alias = "",
        .kind = ValueKind::int64,
        .usage = "Look every `SECONDS` seconds at which datasets the Insights API has updated, and "
                 "fetch those",
        .required = false,
        .waived = nullptr,
        .default_value = cli::OptionValue::Number(kDefaultPollSeconds),
        .default_text = std::to_string(kDefaultPollSeconds),
        .destination = cli::BindTo(args.PollSeconds),
        .choices = {}});
    return options;
}

}  // namespace

Result<std::optional<CliArgs>> Cli::Run(const std::vector<std::string>& arguments) {
    if (Status ran = app.Run(arguments); !ran) {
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
        .name = "services",
        .aliases = {},
        .usage = "Lists the available Services",
        .options = {TablesOption(*args)},
        .action = [catalogue, args](cli::Context&) -> Status {
            if (args->Tables == TableFamily::insights) {
                ListNativeDatasetsAndExit();
            }
            ListServicesAndExit(*catalogue);
        },
    };
    cli::Command run{
        .name = "run",
        .aliases = {},
        .usage = "Get data from ELEXON REST API and save it in Postgres DB",
        .options = RunOptions(*args),
        .action = [args, catalogue, validated, &updates](cli::Context& context) -> Status {
            if (Status ran = RunAction(context, *args, *catalogue, updates); !ran) {
                return ran;
            }
            *validated = true;
            return kOk;
        },
    };

    cli::Command status{
        .name = "status",
        .aliases = {},
        .usage =
            "Shows what the database holds: per record type its rows, the dates loaded, "
            "the gaps between them and the last load",
        .options = StatusOptions(*args),
        .action = [args, validated](cli::Context&) -> Status {
            if (Status ran = StatusAction(*args); !ran) {
                return ran;
            }
            *validated = true;
            return kOk;
        },
    };

    cli::Command follow{
        .name = "follow",
        .aliases = {},
        .usage =
            "Keeps the tables current: fills the gap since the last follow, then fetches "
            "what the Insights API publishes until SIGINT or SIGTERM",
        .options = FollowOptions(*args),
        .action = [args, catalogue, validated, &updates](cli::Context& context) -> Status {
            if (Status followed = FollowAction(context, *args, *catalogue, updates); !followed) {
                return followed;
            }
            *validated = true;
            return kOk;
        },
    };

    Cli generated;
    generated.app.commands = {std::move(services), std::move(run), std::move(status),
                              std::move(follow)};
    generated.args_ = std::move(args);
    generated.validated_ = std::move(validated);
    return generated;
}

}  // namespace tarnwick
