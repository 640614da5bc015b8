#include "app/updates/version_check_job.hpp"

#include <fmt/format.h>

#include <string>

#include "platform/log.hpp"

namespace tarnwick {

void LogLatestVersion(const UpdateService& updates, std::stop_token stop) {
    log::Print("Checking For new version");
    Result<std::string> newVersion = updates.LatestNewerVersion(stop);
    if (!newVersion && stop.stop_requested()) {
        return;  // the program is ending; a check it cut short has nothing to report
    }
    if (!newVersion) {
        log::Print(newVersion.error().text());
    } else if (!newVersion->empty()) {
        log::Print(fmt::format(
            "=======\n\nA new version {} is available for download\n\n==========", *newVersion));
    }
    log::Print("Done checking new version");
}

}  // namespace tarnwick
