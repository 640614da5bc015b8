#include "app/run_action.hpp"

#include <fmt/format.h>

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

    Result<std::vector<std::string>> services = SelectServices(args.ServiceName, catalogue);
    if (!services) {
        return services.error();
    }
    args.ServiceNames = std::move(services).value();
    args.ServiceName = args.ServiceNames.front();
    auto service = catalogue.find(args.ServiceName);
    args.IsDateTimeRangeBased = service->second.IsDateTimeRangeBased;
    args.RangeQueryParams = service->second.RangeQueryParams;
    return kOk;
}

}  // namespace tarnwick
