#include "app/updates/version_check_job.hpp"

#include <fmt/format.h>

#include <string>

#include "platform/log.hpp"

namespace tarnwick {

void LogLatestVersion(const UpdateService& updates, std::stop_token stop) {
    log::Print("Checking For new version");
    Result<std::string> new_version = updates.LatestNewerVersion(stop);
    if (!new_version && stop.stop_requested()) {
        return;  // the program is ending; a check it cut short has nothing to report
    }
    if (!new_version) {
        log::Print(new_version.error().text());
    } else if (!new_version->empty()) {
        log::Print(fmt::format(
            "=======\n\nA new version {} is available for download\n\n==========", *new_version));
    }
    log::Print("Done checking new version");
}

}  // namespace tarnwick
