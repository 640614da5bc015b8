#include "extraction/bmrs_request.hpp"

#include <fmt/format.h>

#include "platform/http/address_text.hpp"

namespace tarnwick {

std::string QueryString(const QueryParams& queryParamsMap) {
    std::string text;
    for (const auto& [name, value] : queryParamsMap) {
        text += fmt::format("{}={}&", name, value);
    }
    while (!text.empty() && text.back() == '&') {
        text.pop_back();
    }
    return text;
}

std::string BmrsUrl(const std::string& baseUrl, const std::string& serviceName,
                    const std::string& apiKey, const QueryParams& queryParams) {
    std::string url = baseUrl + fmt::format("/BMRS/{}/v1?APIKey={}&ServiceType=XML", serviceName,
                                            PercentEncoded(apiKey));
    const std::string extra = QueryString(queryParams);
    if (!extra.empty()) {
        url += fmt::format("&{}", extra);
    }
    return url;
}

}  // namespace tarnwick
