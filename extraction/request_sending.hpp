#pragma once

#include <stop_token>
#include <string>

#include "extraction/parallel_requests.hpp"
#include "extraction/walk_request.hpp"
#include "model/raw_response.hpp"
#include "platform/error.hpp"
#include "platform/http/http_client.hpp"

namespace tarnwick {

// Sends one request of a walk until it is answered with 200, as `policy` allows, and returns the
// answer as a response of `service_name`. Each wait before another try is logged. A stop requested
// on `stop` ends the transfer or the wait at once with an error of kind cancelled; any other
// failure is returned as the last try met it. With `throttled`, every try first waits out that
// pause, and a 429 answer extends it instead of waiting alone, so that it holds back every
// request that shares it.
Result<RawResponse> SendWalkRequest(HttpClient& client, const WalkRequest& request,
                                    const RequestPolicy& policy, const std::string& service_name,
                                    std::stop_token stop, SharedPause* throttled = nullptr);

}  // namespace tarnwick
