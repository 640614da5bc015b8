#include "support/startup/startup.hpp"

#include "support/startup/update_offer.hpp"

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

}  // namespace tarnwick
