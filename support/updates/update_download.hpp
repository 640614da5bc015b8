#pragma once

#include <functional>
#include <string>

#include "platform/error.hpp"

namespace tarnwick {

// Downloads the latest version's executable into the working directory and returns the
// instructions for putting it in place of the running program.
using DownloadLatestUpdateOperation = std::function<Result<std::string>(
    const std::string& appServiceBaseUrl, const std::string& newVersion,
    const std::string& productName)>;

// The slot through which callers reach the operation; it starts out holding the built-in one.
extern DownloadLatestUpdateOperation DownloadLatestUpdate;

// "<product in lower case>_v<version>.exe", the name the new executable is saved under.
std::string NewAppFileName(const std::string& productName, const std::string& newVersion);

// "<product in lower case>.exe", the name of the executable it replaces.
std::string OldAppFileName(const std::string& productName);

// The four lines that tell the user how to put the new executable in place of the old one.
std::string ReplacementInstructions(const std::string& productName, const std::string& newVersion);

namespace builtin {

// Creates (or empties) the new executable's file, mode 0666 less the umask, and streams a 200
// body into it through a download client of its own. The version is used in the file name only
// when it is a plain version string; otherwise nothing is created or requested.
Result<std::string> DownloadLatestUpdate(const std::string& appServiceBaseUrl,
                                         const std::string& newVersion,
                                         const std::string& productName);

}  // namespace builtin
}  // namespace tarnwick
