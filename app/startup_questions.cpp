/*
 * Settles at the console what a command needs before it works: the console check comes first, then
 * the update check, then the password, and the first failure ends the sequence. The password-only
 * path shares the same check and prompt helpers. The range check of the parallel count stands
 * apart and touches no console.
 */
#include "app/startup_questions.hpp"

#include <fmt/format.h>

#include "app/startup/startup.hpp"
#include "app/terminal/prompts.hpp"
#include "app/terminal/question_console.hpp"
#include "platform/console/console.hpp"

namespace tarnwick {
namespace {

Status CheckConsole() {
    if (Status checked = console::CheckConsole(console::StandardInput()); !checked) {
        return Error(fmt::format("error setting up terminal: {}", checked.error().text()));
    }
    return kOk;
}

Result<std::string> PromptForDbPassword() {
    std::string password;
    if (Status prompted = PromptForPassword(
            password, "Enter the Database password:", "Database password received",
            [] { return console::ReadHiddenLine(console::StandardInput()); });
        !prompted) {
        return prompted.error();
    }
    return password;
}

}  // namespace

Result<std::string> AskDbPassword() {
    if (Status checked = CheckConsole(); !checked) {
        return checked.error();
    }
    return PromptForDbPassword();
}

Result<std::string> AskStartupQuestions(const UpdateService& updates, bool prompt) {
    if (prompt) {
        if (Status checked = CheckConsole(); !checked) {
            return checked.error();
        }
    }
    // Built in both cases, since StartupChecks takes a console by reference; without `prompt` it
    // is told log_only.
    RawConsole questions(console::StandardInput(),
                         LineTerminal::Options{.prompt = ">", .columns = 80, .echo = true});
    if (Status checked = StartupChecks(updates, questions,
                                       prompt ? UpdateQuestion::ask : UpdateQuestion::log_only);
        !checked) {
        return checked.error();
    }
    // This return comes after the update check, so that a newer version is still logged when
    // nothing is asked.
    if (!prompt) {
        return std::string();
    }
    return PromptForDbPassword();
}

Status CheckParallel(std::int64_t parallel) {
    // Both ends are allowed: 1 passes, while 0 and kMaxParallelRequests + 1 are refused.
    if (parallel < 1 || parallel > kMaxParallelRequests) {
        return Error(fmt::format("--parallel {} is out of range: from 1 to {} requests", parallel,
                                 kMaxParallelRequests));
    }
    return kOk;
}

}  // namespace tarnwick
