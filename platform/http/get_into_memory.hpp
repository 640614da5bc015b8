#pragma once

#include <string>
#include <string_view>

#include "platform/http/http_client.hpp"

namespace tarnwick {

// A GET through `client`'s Download whose 200 body is collected in memory.
inline Result<HttpResponse> GetIntoMemory(HttpClient& client, const std::string& url) {
    HttpResponse response;
    const Result<long> status = client.Download(url, [&](std::string_view chunk) -> Status {
        response.body.append(chunk);
        return kOk;
    });
    if (!status) {
        return status.error();
    }
    response.status = *status;
    return response;
}

}  // namespace tarnwick
