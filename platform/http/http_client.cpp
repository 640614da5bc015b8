/*
 * Builds the two public ways to GET on the single virtual Transfer: one collects the 200 body in
 * memory, the other passes it to the caller's sink.
 */
#include "platform/http/http_client.hpp"

#include <string_view>
#include <utility>

namespace tarnwick {

Result<HttpResponse> HttpClient::Get(const std::string& url, std::stop_token stop) {
    PiecedText body;
    Result<ResponseHead> head = Transfer(
        url,
        [&](std::string_view chunk) -> Status {
            body.Append(chunk);
            return kOk;
        },
        std::move(stop));
    if (!head) {
        return head.error();
    }
    HttpResponse response;
    response.status = head->status;
    response.retry_after = head->retry_after;
    // `body` stays empty for these statuses; what a 4xx answer said arrives in the head instead.
    if (head->status != 200) {
        response.body = std::move(head->refusal);
        return response;
    }
    response.body = std::move(body);
    response.body.CountAgainst(std::move(head->body_hold));
    return response;
}

// Any status counts as success, so callers must check for 200. On an error the sink may already
// have received part of the body.
Result<long> HttpClient::Download(const std::string& url, const BodySink& sink,
                                  std::stop_token stop) {
    const Result<ResponseHead> head = Transfer(url, sink, std::move(stop));
    if (!head) {
        return head.error();
    }
    return head->status;
}

}  // namespace tarnwick
