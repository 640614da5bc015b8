/*
 * Builds the task that looks for a newer version at each interval and puts that builder in the
 * slot callers use; each run reads the query slot afresh, so an operation put there later still
 * takes effect.
 */
#include "support/updates/version_check_task.hpp"

#include <fmt/format.h>

#include "platform/log.hpp"
#include "support/updates/latest_version_query.hpp"

namespace tarnwick {

MakeNewVersionCheckTaskOperation MakeNewVersionCheckTask = builtin::MakeNewVersionCheckTask;

namespace builtin {

Task MakeNewVersionCheckTask(const std::string& appServiceBaseUrl,
                             const std::string& currentVersion, const std::string& productName,
                             std::chrono::steady_clock::duration interval) {
    // The strings are copied into the task, because its work runs after this call has returned.
    return NewTask(interval, [appServiceBaseUrl, currentVersion, productName] {
        log::Print("Checking For new version");
        // Through the slot, not the built-in operation of the same name.
        Result<std::string> newVersion =
            ::tarnwick::GetLatestUpdateVersion(appServiceBaseUrl, currentVersion, productName);
        if (!newVersion) {
            log::Print(newVersion.error().text());
        } else if (!newVersion->empty()) {
            log::Print(
                fmt::format("=======\n\nA new version {} is available for download\n\n==========",
                            *newVersion));
        }
        log::Print("Done checking new version");
    });
}

}  // namespace builtin
}  // namespace tarnwick
