#include "app/run_action.hpp"

#include <fmt/format.h>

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

    if (!args.NoPasswordPrompt) {
        if (Status noConsole = console::CheckConsole(console::StandardInput())) {
            return Error(fmt::format("error setting up terminal: {}", noConsole->text()));
        }
    }
    RawConsole questions(console::StandardInput(),
                         LineTerminal::Options{.prompt = ">", .columns = 80, .echo = true});
    if (Status failed =
            StartupChecks(updates, questions,
                          args.NoPasswordPrompt ? UpdateQuestion::log_only : UpdateQuestion::ask)) {
        return failed;
    }

    args.StartSettlementDate = from;
    args.EndSettlementDate = to + std::chrono::days{1};

    if (!args.NoPasswordPrompt) {
        if (Status failed = PromptForPassword(
                args.DbPassword, "Enter the Database password:", "Database password received",
                [] { return console::ReadHiddenLine(console::StandardInput()); })) {
            return failed;
        }
    }

    auto service = catalogue.find(args.ServiceName);
    if (service == catalogue.end()) {
        return Error(fmt::format("service '{}' is not supported", args.ServiceName));
    }
    args.IsDateTimeRangeBased = service->second.IsDateTimeRangeBased;
    args.RangeQueryParams = service->second.RangeQueryParams;
    return kOk;
}

}  // namespace tarnwick
