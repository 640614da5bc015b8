#include "app/status_action.hpp"

#include <fmt/format.h>

#include "app/terminal/prompts.hpp"
#include "platform/console/console.hpp"

namespace tarnwick {

Status StatusAction(CliArgs& args) {
    if (!args.NoPasswordPrompt) {
        if (Status checked = console::CheckConsole(console::StandardInput()); !checked) {
            return Error(fmt::format("error setting up terminal: {}", checked.error().text()));
        }
        if (Status prompted = PromptForPassword(
                args.DbPassword, "Enter the Database password:", "Database password received",
                [] { return console::ReadHiddenLine(console::StandardInput()); });
            !prompted) {
            return prompted;
        }
    }
    args.Command = Command::status;
    return kOk;
}

}  // namespace tarnwick
