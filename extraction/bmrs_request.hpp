#pragma once

#include <map>
#include <stop_token>
#include <string>

#include "model/raw_response.hpp"
#include "platform/error.hpp"
#include "platform/http/http_client.hpp"
#include "settings/settings.hpp"

namespace tarnwick {

// Extra query parameters of one BMRS request, name to value. Their order carries no meaning.
using QueryParams = std::map<std::string, std::string>;

// Where BMRS requests go and the client that sends them. The program always uses the defaults;
// tests point them at a server on loopback.
struct BmrsEndpoint {
    HttpClient* client = &SharedHttpClient();
    std::string baseUrl = settings::kBmrsBaseUrl;
};

// The parameters as the tail of a query string: "name=value" pairs joined by "&", unencoded.
std::string QueryString(const QueryParams& queryParamsMap);

// The address of one request: base, "/BMRS/<service>/v1?APIKey=<key>&ServiceType=XML", then
// "&" and the extra parameters when there are any. Only the key is percent-encoded, so that the
// server receives it unchanged whatever characters it holds.
std::string BmrsUrl(const std::string& baseUrl, const std::string& serviceName,
                    const std::string& apiKey, const QueryParams& queryParams);

// One GET against the BMRS REST API. Only a 200 response becomes a RawResponse; any other status is
// the error "error status was <status> instead of 200". A stop requested on `stop` ends the
// request with an error of kind cancelled.
Result<RawResponse> FetchBmrsData(const std::string& serviceName, const std::string& apiKey,
                                  const QueryParams& queryParams,
                                  const BmrsEndpoint& endpoint = BmrsEndpoint{},
                                  std::stop_token stop = {});

}  // namespace tarnwick
