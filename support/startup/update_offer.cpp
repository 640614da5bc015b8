/*
 * Offers a newer version to the user: the first operation asks for one and, if its name is not
 * empty, passes it to the second, which puts the question and downloads. A failing step ends the
 * run with its own error. A finished download also ends as an error, whose text is the
 * instructions, so kOk means that nothing was downloaded.
 */
#include "support/startup/update_offer.hpp"

#include <fmt/format.h>

#include "support/terminal/prompts.hpp"
#include "support/updates/latest_version_query.hpp"
#include "support/updates/update_download.hpp"

namespace tarnwick {

DownloadUpdateIfAvailableOperation downloadUpdateIfAvailable = builtin::downloadUpdateIfAvailable;
PromptForUpdateDownloadOperation promptForUpdateDownload = builtin::promptForUpdateDownload;

namespace builtin {

// The operations called below are reached through their slots (::tarnwick::...), not as the
// built-in operations of the same names.

Status downloadUpdateIfAvailable(CustomTerminal& terminal, const BrenlowArgs& args) {
    Result<std::string> newVersion =
        ::tarnwick::GetLatestUpdateVersion(args.AppServiceBaseUrl, args.Version, args.ProductName);
    if (!newVersion) {
        return newVersion.error();
    }
    if (newVersion->empty()) {
        return kOk;
    }
    return ::tarnwick::promptForUpdateDownload(terminal, args, *newVersion);
}

Status promptForUpdateDownload(CustomTerminal& terminal, const BrenlowArgs& args,
                               const std::string& newVersion) {
    std::string question = fmt::format(
        "A new version {} is available for download. Do you wish to download it?", newVersion);
    const ObjectivesMap answers = {{"Y", "Yes"}, {"N", "No"}};
    Result<std::string> answer = AskObjectivesQuestion(terminal, question, answers);
    if (!answer) {
        return answer.error();
    }
    // The comparison is with the answer's text, not its key: "Y" would count as a refusal, so this
    // literal must match the value in the map above.
    if (*answer != "Yes") {
        return kOk;
    }
    // Told before the download starts, since the call below returns when it has ended. A failed
    // write stops here, with no download requested.
    Result<std::size_t> written = terminal.Write("Update Download started.\n");
    if (!written) {
        return written.error();
    }
    Result<std::string> instructions =
        ::tarnwick::DownloadLatestUpdate(args.AppServiceBaseUrl, newVersion, args.ProductName);
    if (!instructions) {
        return instructions.error();
    }
    return Error(std::move(*instructions));
}

}  // namespace builtin
}  // namespace tarnwick
