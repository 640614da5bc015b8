#pragma once

#include <string>

#include "platform/error.hpp"
#include "support/terminal/custom_terminal.hpp"

namespace tarnwick {

// What the update check needs to know about the running program.
struct BrenlowArgs {
    std::string Version;
    std::string ProductName;
    std::string AppServiceBaseUrl;
};

// Checks for a newer version before a data run and offers its download.
Status StartupChecks(CustomTerminal& terminal, const BrenlowArgs& args);

}  // namespace tarnwick
