#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace tarnwick {

// A response whose head arrived. The body is read only when the status is 200.
struct HttpResponse {
    long status = 0;
    std::string body;
};

// Receives a downloaded body piece by piece; an error aborts the transfer with that error.
using BodySink = std::function<Status(std::string_view chunk)>;

// An HTTP client on libcurl: follows redirects, verifies certificates against the system roots,
// takes proxies from the environment, offers gzip and decodes it, keeps connections alive, and
// gives up on a connection that cannot be made or a transfer that stalls. Safe for concurrent use.
// Error texts never quote the query part of an address.
class HttpClient {
  public:
    virtual ~HttpClient() = default;

    // One GET; the body is read to its end only for status 200.
    virtual Result<HttpResponse> Get(const std::string& url) = 0;

    // One GET whose 200 body goes to `sink` as it arrives; returns the final status.
    virtual Result<long> Download(const std::string& url, const BodySink& sink) = 0;
};

// The one client that every request of the process shares.
HttpClient& SharedHttpClient();

}  // namespace tarnwick

namespace tarnwick {

// A client of its own for update downloads: it follows redirects itself and sends each redirect
// target's path percent-decoded, as it stands, without encoding it again.
std::unique_ptr<HttpClient> NewDownloadClient();

}  // namespace tarnwick
