#pragma once

#include <stop_token>
#include <string>

#include "platform/error.hpp"
#include "platform/http/http_client.hpp"

namespace tarnwick {

// "<product in lower case>_v<version>.exe", the name the new executable is saved under.
std::string NewAppFileName(const std::string& productName, const std::string& newVersion);

// The four lines that tell the user how to put the new executable in place of the old one.
std::string ReplacementInstructions(const std::string& productName, const std::string& newVersion);

// Streams the 200 body of `url` into a temporary file beside `fileName` (mode 0666 less the
// umask) and renames it to `fileName` once the whole body has arrived, replacing a file of that
// name. Any other status is "<version> update download failed with status code <status>". On
// every failure the temporary file is removed, so nothing is left behind.
Status DownloadIntoFile(HttpClient& client, const std::string& url, const std::string& fileName,
                        const std::string& newVersion, std::stop_token stop);

}  // namespace tarnwick
