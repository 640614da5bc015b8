#include "support/startup/startup.hpp"

namespace tarnwick {

// Placeholder until the update check lands: no update service is asked.
Status StartupChecks(CustomTerminal&, const BrenlowArgs&) {
    return kOk;
}

}  // namespace tarnwick
