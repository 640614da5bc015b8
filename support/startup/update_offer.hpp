#pragma once

#include <functional>
#include <string>

#include "platform/error.hpp"
#include "support/startup/startup.hpp"
#include "support/terminal/custom_terminal.hpp"

namespace tarnwick {

// Asks the update service for a newer version and, if there is one, offers its download.
using DownloadUpdateIfAvailableOperation =
    std::function<Status(CustomTerminal& terminal, const BrenlowArgs& args)>;

// Asks whether to download newVersion; on Yes downloads it and returns the instructions as the
// error, on No returns no error.
using PromptForUpdateDownloadOperation = std::function<Status(
    CustomTerminal& terminal, const BrenlowArgs& args, const std::string& newVersion)>;

// The slots through which callers reach the operations; they start out holding the built-in ones.
extern DownloadUpdateIfAvailableOperation downloadUpdateIfAvailable;
extern PromptForUpdateDownloadOperation promptForUpdateDownload;

namespace builtin {

// Checks through the GetLatestUpdateVersion slot and offers through the promptForUpdateDownload
// slot.
Status downloadUpdateIfAvailable(CustomTerminal& terminal, const BrenlowArgs& args);

// Asks "A new version ... Do you wish to download it?" with the answers Y and N, and downloads
// through the DownloadLatestUpdate slot.
Status promptForUpdateDownload(CustomTerminal& terminal, const BrenlowArgs& args,
                               const std::string& newVersion);

}  // namespace builtin
}  // namespace tarnwick
