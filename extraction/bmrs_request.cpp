/*
 * Turns a service name, a key and a map of parameters into one BMRS address; the map sorts by
 * name, so equal queries give equal addresses.
 */
#include "extraction/bmrs_request.hpp"

#include <fmt/format.h>

#include "platform/http/address_text.hpp"

namespace tarnwick {

std::string QueryString(const QueryParams& query_params_map) {
    std::string text;
    for (const auto& [name, value] : query_params_map) {
        text += fmt::format("{}={}&", name, value);
    }
    // Each pair was written with "&" after it, and the last one has to go; an empty map gives an
    // empty text.
    while (!text.empty() && text.back() == '&') {
        text.pop_back();
    }
    return text;
}

std::string BmrsUrl(const std::string& base_url, const std::string& service_name,
                    const std::string& api_key, const QueryParams& query_params) {
    std::string url = base_url + fmt::format("/BMRS/{}/v1?APIKey={}&ServiceType=XML", service_name,
                                             PercentEncoded(api_key));
    const std::string extra = QueryString(query_params);
    if (!extra.empty()) {
        url += fmt::format("&{}", extra);
    }
    return url;
}

}  // namespace tarnwick
