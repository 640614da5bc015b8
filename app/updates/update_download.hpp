#pragma once

#include <stop_token>
#include <string>

#include "platform/error.hpp"
#include "platform/http/http_client.hpp"

namespace tarnwick {

// "<product in lower case>_v<version>.exe", the name the new executable is saved under.
std::string NewAppFileName(const std::string& product_name, const std::string& new_version);

// The four lines that tell the user how to put the new executable in place of the old one.
std::string ReplacementInstructions(const std::string& product_name,
                                    const std::string& new_version);

// Streams the 200 body of `url` into a temporary file beside `file_name` (mode 0666 less the
// umask) and renames it to `file_name` once the whole body has arrived, replacing a file of that
// name. Any other status is "<version> update download failed with status code <status>". On
// every failure the temporary file is removed, so nothing is left behind.
Status DownloadIntoFile(HttpClient& client, const std::string& url, const std::string& file_name,
                        const std::string& new_version, std::stop_token stop);

}  // namespace tarnwick
