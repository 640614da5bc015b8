#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/byte_budget.hpp"
#include "platform/error.hpp"
#include "platform/pieced_text.hpp"

namespace tarnwick {

// A response whose head arrived. The body is read only when the status is 200.
struct HttpResponse {
    long status = 0;
    PiecedText body;
    // The wait that the answer's Retry-After asks for (429 and 503 answers give one), 0 to 60 s;
    // empty when there is none or it cannot be read.
    std::optional<std::chrono::seconds> retry_after = {};
};

// Receives a downloaded body piece by piece; an error aborts the transfer with that error.
using BodySink = std::function<Status(std::string_view chunk)>;

// How long a request may wait before it counts as failed. There is no limit on a whole request:
// a large body may take as long as it needs while bytes keep arriving. Without these limits a
// server that accepts a connection and then goes silent would hold the whole data run forever.
struct HttpLimits {
    // Time allowed for the TCP connection and the TLS handshake.
    std::chrono::seconds connect_timeout{30};
    // A transfer that moves fewer than `low_speed_bytes` bytes per second for `low_speed_time` is
    // abandoned as stalled; this also covers waiting for the response head.
    long low_speed_bytes = 1;
    std::chrono::seconds low_speed_time{60};
    // Redirects followed before the request fails.
    long max_redirects = 10;
    // The largest 200 body read; a larger one fails the request with an error of kind too_large.
    std::uint64_t max_body_bytes = UINT64_MAX;
    // When set, answers are held within it: a request waits before it is sent until its answer
    // fits (see ByteBudget). Get's bodies give their bytes back as they are read or dropped.
    ByteBudget* body_budget = nullptr;
};

// An HTTP client on libcurl: follows redirects, verifies certificates against the system roots,
// takes proxies from the environment, offers gzip and decodes it, keeps connections alive, and
// gives up on a connection that cannot be made or a transfer that stalls. Safe for concurrent use.
// Blanks in an address travel as %20; nothing else in it is encoded. Error texts never quote the
// query part of an address.
class HttpClient {
  public:
    virtual ~HttpClient() = default;

    // One GET; the body is read to its end only for status 200, and for a 4xx answer (a
    // refused request) up to 16 KiB of it, for its error text. A stop requested on `stop` ends
    // the transfer within about a second, with an error of kind cancelled.
    Result<HttpResponse> Get(const std::string& url, std::stop_token stop = {});

    // One GET whose 200 body goes to `sink` as it arrives; returns the final status. The body of
    // any other status is not read. `stop` ends the transfer as for Get.
    Result<long> Download(const std::string& url, const BodySink& sink, std::stop_token stop = {});

  protected:
    // What the head of the final response said, and the start of a 4xx answer's body.
    struct ResponseHead {
        long status = 0;
        std::optional<std::chrono::seconds> retry_after;
        std::string refusal = {};
        // What the 200 body took from the limits' budget, if it has one.
        std::shared_ptr<BudgetHold> body_hold = nullptr;
    };

    // The one GET behind Get and Download.
    virtual Result<ResponseHead> Transfer(const std::string& url, const BodySink& sink,
                                          std::stop_token stop) = 0;
};

// The one client that every request of the process shares, with the default limits.
HttpClient& SharedHttpClient();

// A client like the shared one with limits of its own (tests shorten them).
std::unique_ptr<HttpClient> MakeHttpClient(const HttpLimits& limits);

// A client of its own for update downloads: it follows redirects itself (at most
// `limits.max_redirects`) and sends each redirect target's path percent-decoded, as it stands,
// without encoding it again.
std::unique_ptr<HttpClient> NewDownloadClient(const HttpLimits& limits = HttpLimits{});

}  // namespace tarnwick
