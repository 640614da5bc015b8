#include "app/follow_action.hpp"

#include <fmt/format.h>

#include "app/native_selection.hpp"
#include "app/service_selection.hpp"
#include "platform/console/console.hpp"
#include "support/startup/startup.hpp"
#include "support/terminal/prompts.hpp"
#include "support/terminal/question_console.hpp"

namespace tarnwick {

Status FollowAction(const cli::Context& context, CliArgs& args, const ServiceCatalogue& catalogue,
                    const UpdateService& updates) {
    if (args.Source != DataSource::insights) {
        return Error("follow is for --source insights only: the legacy BMRS API is not followed");
    }
    if (context.IsSet("parallel") && (args.Parallel < 1 || args.Parallel > kMaxParallelRequests)) {
        return Error(fmt::format("--parallel {} is out of range: from 1 to {} requests",
                                 args.Parallel, kMaxParallelRequests));
    }
    if (args.PollSeconds < 1) {
        return Error(fmt::format("--poll {} is out of range: at least 1 second", args.PollSeconds));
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
        args.Command = Command::follow;
        return kOk;
    }
    Result<std::vector<std::string>> services = SelectServices(args.ServiceName, catalogue);
    if (!services) {
        return services.error();
    }
    args.ServiceNames = std::move(services).value();
    args.ServiceName = args.ServiceNames.front();
    args.Command = Command::follow;
    return kOk;
}

}  // namespace tarnwick
