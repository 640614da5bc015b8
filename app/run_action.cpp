#include "app/run_action.hpp"

#include <fmt/format.h>

#include "app/native_selection.hpp"
#include "app/service_selection.hpp"
#include "platform/console/console.hpp"
#include "support/startup/startup.hpp"
#include "support/terminal/prompts.hpp"
#include "support/terminal/question_console.hpp"
#include "utils/time/instant.hpp"

namespace tarnwick {
namespace {

std::string DateText(UtcTime date) {
    Instant instant;
    instant.seconds = date;
    return FormatDate(instant);
}

// The first name of a `-s` list that the catalogue lacks.
std::string_view FirstUnknownService(std::string_view given, const ServiceCatalogue& catalogue) {
    while (true) {
        const std::size_t comma = given.find(',');
        const std::string_view name = given.substr(0, comma);
        if (!catalogue.contains(std::string(name)) || comma == std::string_view::npos) {
            return name;
        }
        given.remove_prefix(comma + 1);
    }
}

}  // namespace

Status RunAction(const cli::Context& context, CliArgs& args, const ServiceCatalogue& catalogue,
                 const UpdateService& updates) {
    const UtcTime from = context.Date("from");
    const UtcTime to = context.Date("to");
    if (from > to) {
        return Error(fmt::format("from date {} is after to date {}", DateText(from), DateText(to)));
    }
    if (args.Missing && args.Source == DataSource::bmrs) {
        return Error(
            "--missing is for --source insights only: runs from the legacy BMRS API are not "
            "recorded in the load ledger");
    }
    if (args.Tables == TableFamily::insights && args.Source != DataSource::insights) {
        return Error(
            "--tables insights is for --source insights only: the legacy BMRS API fills the "
            "legacy tables");
    }
    if (context.IsSet("parallel")) {
        if (args.Source == DataSource::bmrs) {
            return Error(
                "--parallel is for --source insights only: the legacy BMRS API is asked one "
                "request at a time, with a pause after each");
        }
        if (args.Parallel < 1 || args.Parallel > kMaxParallelRequests) {
            return Error(fmt::format("--parallel {} is out of range: from 1 to {} requests",
                                     args.Parallel, kMaxParallelRequests));
        }
    }

    if (!args.NoPasswordPrompt) {
        if (Status checked = console::CheckConsole(console::StandardInput()); !checked) {
            return Error(fmt::format("error setting up terminal: {}", checked.error().text()));
        }
    }
    RawConsole questions(console::StandardInput(),
                         LineTerminal::Options{.prompt = ">", .columns = 80, .echo = true});
    if (Status checked =
            StartupChecks(updates, questions,
                          args.NoPasswordPrompt ? UpdateQuestion::log_only : UpdateQuestion::ask);
        !checked) {
        return checked;
    }

    args.StartSettlementDate = from;
    args.EndSettlementDate = to + std::chrono::days{1};

    if (!args.NoPasswordPrompt) {
        if (Status prompted = PromptForPassword(
                args.DbPassword, "Enter the Database password:", "Database password received",
                [] { return console::ReadHiddenLine(console::StandardInput()); });
            !prompted) {
            return prompted;
        }
    }

    if (args.Tables == TableFamily::insights) {
        Result<std::vector<std::string>> datasets = SelectNativeDatasets(args.ServiceName);
        if (!datasets) {
            return datasets.error();
        }
        args.ServiceNames = std::move(datasets).value();
        args.ServiceName = args.ServiceNames.front();
        return kOk;
    }
    Result<std::vector<std::string>> services = SelectServices(args.ServiceName, catalogue);
    if (!services) {
        return Error(LegacyRefusal(FirstUnknownService(args.ServiceName, catalogue),
                                   services.error().text()));
    }
    args.ServiceNames = std::move(services).value();
    args.ServiceName = args.ServiceNames.front();
    auto service = catalogue.find(args.ServiceName);
    args.IsDateTimeRangeBased = service->second.is_date_time_range_based;
    args.RangeQueryParams = service->second.range_query_params;
    return kOk;
}

}  // namespace tarnwick
