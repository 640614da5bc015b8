/*
 * Decides what a run does about updates before it starts. Both checks end at once without a
 * service address; one passes on to the interactive offer, the other queries the version itself
 * and only logs it.
 */
#include "support/startup/startup.hpp"

#include <fmt/format.h>

#include "platform/log.hpp"
#include "support/startup/update_offer.hpp"
#include "support/updates/latest_version_query.hpp"

namespace tarnwick {

bool HasUpdateService(const BrenlowArgs& args) {
    return !args.AppServiceBaseUrl.empty();
}

Status StartupChecks(CustomTerminal& terminal, const BrenlowArgs& args) {
    if (!HasUpdateService(args)) {
        return kOk;
    }
    return downloadUpdateIfAvailable(terminal, args);
}

Status StartupChecksWithoutAsking(const BrenlowArgs& args) {
    if (!HasUpdateService(args)) {
        return kOk;
    }
    Result<std::string> newVersion =
        GetLatestUpdateVersion(args.AppServiceBaseUrl, args.Version, args.ProductName);
    // A failed query is returned as an error, while an empty version means there is nothing to
    // report.
    if (!newVersion) {
        return newVersion.error();
    }
    if (!newVersion->empty()) {
        log::Print(
            fmt::format("A new version {} is available for download; run without "
                        "--no-password-prompt to be offered it",
                        *newVersion));
    }
    return kOk;
}

}  // namespace tarnwick
