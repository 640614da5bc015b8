#include "app/status_action.hpp"

#include <fmt/format.h>

#include "platform/console/console.hpp"
#include "support/terminal/prompts.hpp"

namespace tarnwick {

Status StatusAction(CliArgs& args) {
    if (!args.NoPasswordPrompt) {
        if (Status noConsole = console::CheckConsole(console::StandardInput())) {
            return Error(fmt::format("error setting up terminal: {}", noConsole->text()));
        }
        if (Status failed = PromptForPassword(
                args.DbPassword, "Enter the Database password:", "Database password received",
                [] { return console::ReadHiddenLine(console::StandardInput()); })) {
            return failed;
        }
    }
    args.Command = Command::status;
    return kOk;
}

}  // namespace tarnwick
