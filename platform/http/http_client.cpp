#include "platform/http/http_client.hpp"

#include <string_view>
#include <utility>

namespace tarnwick {

Result<HttpResponse> HttpClient::Get(const std::string& url, std::stop_token stop) {
    HttpResponse response;
    const Result<ResponseHead> head = Transfer(
        url,
        [&](std::string_view chunk) -> Status {
            response.body.append(chunk);
            return kOk;
        },
        std::move(stop));
    if (!head) {
        return head.error();
    }
    response.status = head->status;
    response.retryAfter = head->retryAfter;
    return response;
}

Result<long> HttpClient::Download(const std::string& url, const BodySink& sink,
                                  std::stop_token stop) {
    const Result<ResponseHead> head = Transfer(url, sink, std::move(stop));
    if (!head) {
        return head.error();
    }
    return head->status;
}

}  // namespace tarnwick
