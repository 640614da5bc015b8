#include "app/updates/update_service_urls.hpp"

#include <fmt/format.h>

namespace tarnwick {

std::string LatestVersionQueryUrl(std::string_view appServiceBaseUrl,
                                  std::string_view productName) {
    return fmt::format("{}/product/versions/{}/view-latest/?{}", appServiceBaseUrl, productName,
                       kUpdateQuery);
}

std::string LatestVersionDownloadUrl(std::string_view appServiceBaseUrl,
                                     std::string_view productName) {
    return fmt::format("{}/product/versions/{}/download-latest/?{}", appServiceBaseUrl, productName,
                       kUpdateQuery);
}

}  // namespace tarnwick
