/*
 * Builds the two request addresses by joining base URL, product name and the fixed query as plain
 * text. The base URL should come without a trailing slash, since the path adds its own.
 */
#include "app/updates/update_service_urls.hpp"

#include <fmt/format.h>

namespace tarnwick {

std::string LatestVersionQueryUrl(std::string_view app_service_base_url,
                                  std::string_view product_name) {
    return fmt::format("{}/product/versions/{}/view-latest/?{}", app_service_base_url, product_name,
                       kUpdateQuery);
}

std::string LatestVersionDownloadUrl(std::string_view app_service_base_url,
                                     std::string_view product_name) {
    return fmt::format("{}/product/versions/{}/download-latest/?{}", app_service_base_url,
                       product_name, kUpdateQuery);
}

}  // namespace tarnwick
