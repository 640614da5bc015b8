#include "platform/http/http_client.hpp"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick {
namespace {

constexpr std::size_t kBodyPieceBytes = std::size_t{1} << 20;

}  // namespace

Result<HttpResponse> HttpClient::Get(const std::string& url, std::stop_token stop) {
    // The body is kept in pieces as it arrives and joined once at the end: a string grown chunk
    // by chunk would copy itself at every doubling and hold twice its size at the last one.
    std::vector<std::string> pieces;
    std::size_t size = 0;
    Result<ResponseHead> head = Transfer(
        url,
        [&](std::string_view chunk) -> Status {
            if (pieces.empty() || pieces.back().capacity() - pieces.back().size() < chunk.size()) {
                pieces.emplace_back().reserve(std::max(kBodyPieceBytes, chunk.size()));
            }
            pieces.back() += chunk;
            size += chunk.size();
            return kOk;
        },
        std::move(stop));
    if (!head) {
        return head.error();
    }
    HttpResponse response;
    response.status = head->status;
    response.retryAfter = head->retryAfter;
    if (head->status != 200) {
        response.body = std::move(head->refusal);
        return response;
    }
    // Each piece goes as soon as it is copied, so the join holds the body about once.
    response.body.reserve(size);
    for (std::string& piece : pieces) {
        response.body += piece;
        piece = std::string();
    }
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
