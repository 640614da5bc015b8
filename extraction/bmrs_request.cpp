#include "extraction/bmrs_request.hpp"

#include <fmt/format.h>

#include <utility>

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

Result<RawResponse> FetchBmrsData(const std::string& serviceName, const std::string& apiKey,
                                  const QueryParams& queryParams, const BmrsEndpoint& endpoint,
                                  std::stop_token stop) {
    Result<HttpResponse> response = endpoint.client->Get(
        BmrsUrl(endpoint.baseUrl, serviceName, apiKey, queryParams), std::move(stop));
    if (!response) {
        return response.error();
    }
    if (response->status != 200) {
        return Error(fmt::format("error status was {} instead of 200", response->status));
    }
    return RawResponse{serviceName, std::move(response->body)};
}

}  // namespace tarnwick
