#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/error.hpp"
#include "support/version/version.hpp"

namespace tarnwick {

// Asks the update service for its latest version: its name when it is newer than
// currentVersion, or an empty text when it is not.
using GetLatestUpdateVersionOperation = std::function<Result<std::string>(
    const std::string& appServiceBaseUrl, const std::string& currentVersion,
    const std::string& productName)>;

// The slot through which callers reach the operation; it starts out holding the built-in one.
// The periodic check reads it from its own thread: replace it only while no check is running.
extern GetLatestUpdateVersionOperation GetLatestUpdateVersion;

// The reply of the version query: a JSON object whose member "name" (in any letter case) is the
// latest version. Other members are ignored; a missing "name" leaves Name empty.
Result<LatestVersion> DecodeLatestVersion(std::string_view body);

namespace builtin {

// Queries the update service through the shared HTTP client. A newer name is returned only when
// it is a plain version string, so it is safe to show and to use in a file name.
Result<std::string> GetLatestUpdateVersion(const std::string& appServiceBaseUrl,
                                           const std::string& currentVersion,
                                           const std::string& productName);

}  // namespace builtin
}  // namespace tarnwick
