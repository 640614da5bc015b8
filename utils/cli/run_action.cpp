#include "utils/cli/run_action.hpp"

#include <fmt/format.h>

#include "platform/console/console.hpp"
#include "support/startup/startup.hpp"
#include "support/terminal/line_terminal.hpp"
#include "support/terminal/prompts.hpp"
#include "utils/time/instant.hpp"

namespace tarnwick {
namespace {

// Sets the console back to the mode it had when the action began, however the action ends.
class ConsoleModeRestorer {
  public:
    explicit ConsoleModeRestorer(console::ConsoleMode previous) : previous_(std::move(previous)) {}
    ~ConsoleModeRestorer() { Restore(); }
    ConsoleModeRestorer(const ConsoleModeRestorer&) = delete;
    ConsoleModeRestorer& operator=(const ConsoleModeRestorer&) = delete;

    // Errors are ignored: there is nothing better to do with a console that cannot be reset.
    void Restore() { console::Restore(console::StandardInput(), previous_); }

  private:
    console::ConsoleMode previous_;
};

std::string DateText(UtcTime date) {
    Instant instant;
    instant.seconds = date;
    return FormatDate(instant);
}

// The update check with its question asked on the console of standard input, in raw mode; the
// console's mode is restored however it ends.
Status OfferUpdateOnTheConsole(const BrenlowArgs& updates) {
    Result<console::ConsoleMode> oldState = console::MakeRaw(console::StandardInput());
    if (!oldState) {
        return Error(fmt::format("error setting up terminal: {}", oldState.error().text()));
    }
    ConsoleModeRestorer restorer(*oldState);
    LineTerminal terminal(console::StandardInput(),
                          LineTerminal::Options{.prompt = ">", .columns = 80, .echo = true});
    return StartupChecks(terminal, updates);
}

}  // namespace

Status RunAction(const cli::Context& context, CliArgs& args, const ServiceCatalogue& catalogue) {
    const UtcTime from = context.Date("from");
    const UtcTime to = context.Date("to");
    if (from > to) {
        return Error(fmt::format("from date {} is after to date {}", DateText(from), DateText(to)));
    }

    const BrenlowArgs updates{args.Version, args.ProductName, args.AppServiceBaseUrl};
    if (Status failed = args.NoPasswordPrompt ? StartupChecksWithoutAsking(updates)
                                              : OfferUpdateOnTheConsole(updates)) {
        return failed;
    }

    args.StartSettlementDate = from;
    args.EndSettlementDate = to + std::chrono::days{1};

    if (!args.NoPasswordPrompt) {
        if (Status failed = PromptForPassword(
                args.DbPassword, "Enter the Database password:", "Database password received")) {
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
