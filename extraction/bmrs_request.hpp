#pragma once

#include <map>
#include <string>

#include "model/raw_response.hpp"
#include "platform/error.hpp"
#include "platform/http/http_client.hpp"
#include "settings/settings.hpp"
namespace tarnwick {

// Extra query parameters of one BMRS request, name to value. Their order carries no meaning.
using QueryParams = std::map<std::string, std::string>;

// The parameters as the tail of a query string: "name=value" pairs joined by "&", unencoded.
std::string QueryString(const QueryParams& query_params_map);

// The address of one request: base, "/BMRS/<service>/v1?APIKey=<key>&ServiceType=XML", then
// "&" and the extra parameters when there are any. Only the key is percent-encoded, so that the
// server receives it unchanged whatever characters it holds.
std::string BmrsUrl(const std::string& base_url, const std::string& service_name,
                    const std::string& api_key, const QueryParams& query_params);

}  // namespace tarnwick
