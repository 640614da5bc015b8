/*
 * Runs the yes-or-no question inside one console exchange and keeps only a flag from it, so that
 * the download starts after the exchange has returned and the terminal is no longer needed. A
 * failed question ends the function before the flag is looked at.
 */
#include "app/startup/update_offer.hpp"

#include <fmt/format.h>

#include "app/terminal/prompts.hpp"

namespace tarnwick {

Status OfferUpdateDownload(const UpdateService& updates, QuestionConsole& console,
                           const std::string& new_version) {
    bool accepted = false;
    Status asked = console.Exchange([&](CustomTerminal& terminal) -> Status {
        std::string question = fmt::format(
            "A new version {} is available for download. Do you wish to download it?", new_version);
        const ObjectivesMap answers = {{"Y", "Yes"}, {"N", "No"}};
        Result<std::string> answer = AskObjectivesQuestion(terminal, question, answers);
        if (!answer) {
            return answer.error();
        }
        // The question returns the map's value, not the typed key, so a typed "y" arrives here as
        // "Yes".
        accepted = *answer == "Yes";
        if (accepted) {
            return terminal.Write("Update Download started.\n").status();
        }
        return kOk;
    });
    if (!asked) {
        return asked;
    }
    if (!accepted) {
        return kOk;
    }
    Result<std::string> instructions = updates.Download(new_version);
    if (!instructions) {
        return instructions.error();
    }
    return Error(std::move(*instructions));
}

}  // namespace tarnwick
