#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

// Every request to the update service names the build's platform in this query.
inline constexpr std::string_view kUpdateQuery = "architecture=amd64&operating_system=windows";

// The address that answers with the latest version's name. The product name goes in unchanged.
std::string LatestVersionQueryUrl(std::string_view app_service_base_url,
                                  std::string_view product_name);

// The address that serves the latest version's executable.
std::string LatestVersionDownloadUrl(std::string_view app_service_base_url,
                                     std::string_view product_name);

}  // namespace tarnwick
