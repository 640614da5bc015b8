#pragma once

#include <string>

#include "platform/error.hpp"
#include "support/terminal/custom_terminal.hpp"

namespace tarnwick {

// What the update check needs to know about the running program.
struct BrenlowArgs {
    std::string Version;
    std::string ProductName;
    std::string AppServiceBaseUrl;  // empty when this build has no update service
};

// Whether this build has an update service to ask. Without one the startup check asks nothing,
// and the run driver starts no periodic check.
bool HasUpdateService(const BrenlowArgs& args);

// Checks for a newer version before a data run and offers its download. Returns no error when
// there is no update service, no newer version, or the user declines; after a finished download
// it returns an error whose text is the replacement instructions, so that the run stops.
Status StartupChecks(CustomTerminal& terminal, const BrenlowArgs& args);

// The same check for a run with nobody to ask: a newer version is named in one log line and the
// run goes on. An update service that cannot be asked still stops the run.
Status StartupChecksWithoutAsking(const BrenlowArgs& args);

}  // namespace tarnwick
