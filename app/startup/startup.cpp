/*
 * Looks for a newer version and either logs it or hands it to the download offer, depending on
 * `question`. A failed lookup is returned as an error, while having nothing newer counts as
 * success.
 */
#include "app/startup/startup.hpp"

#include <fmt/format.h>

#include <string>

#include "app/startup/update_offer.hpp"
#include "platform/log.hpp"

namespace tarnwick {

Status StartupChecks(const UpdateService& updates, QuestionConsole& console,
                     UpdateQuestion question) {
    if (!updates.Exists()) {
        return kOk;
    }
    Result<std::string> new_version = updates.LatestNewerVersion();
    if (!new_version) {
        return new_version.error();
    }
    if (new_version->empty()) {
        return kOk;
    }
    // This branch returns before the console is used, so a run that may not ask questions is not
    // held up by one.
    if (question == UpdateQuestion::log_only) {
        log::Print(
            fmt::format("A new version {} is available for download; run without "
                        "--no-password-prompt to be offered it",
                        *new_version));
        return kOk;
    }
    return OfferUpdateDownload(updates, console, *new_version);
}

}  // namespace tarnwick
