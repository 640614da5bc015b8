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
    Result<std::string> newVersion = updates.LatestNewerVersion();
    if (!newVersion) {
        return newVersion.error();
    }
    if (newVersion->empty()) {
        return kOk;
    }
    if (question == UpdateQuestion::log_only) {
        log::Print(
            fmt::format("A new version {} is available for download; run without "
                        "--no-password-prompt to be offered it",
                        *newVersion));
        return kOk;
    }
    return OfferUpdateDownload(updates, console, *newVersion);
}

}  // namespace tarnwick
