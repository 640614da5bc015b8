/*
 * Provides an HTTP client that walks a chain of redirects one GET at a time. Each round runs
 * PerformGet with libcurl's own following switched off, and a redirect's Location goes through
 * ResolveRedirect, which yields the address and request target of the next round. The loop ends
 * with the first answer that is no redirect, with an error, or at the redirect limit.
 */
#include <fmt/format.h>

#include <utility>

#include "platform/http/address_text.hpp"
#include "platform/http/curl_handle_pool.hpp"
#include "platform/http/curl_transfer.hpp"
#include "platform/http/http_client.hpp"
#include "platform/http/redirect_target.hpp"

namespace tarnwick {
namespace {

// A 300 is not listed, so it is handed to the caller as a final status.
bool IsRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Follows redirects itself so that each new request line carries the target's decoded path.
class DownloadClient final : public HttpClient {
  public:
    explicit DownloadClient(const HttpLimits& limits) : limits_(limits) {}

  private:
    Result<ResponseHead> Transfer(const std::string& url, const BodySink& sink,
                                  std::stop_token stop) override {
        // One handle serves the whole chain, so hops to the same host can reuse its connection.
        const CurlHandlePool::Lease handle = pool_.Acquire();
        const std::string first_address = AddressForErrors(url);
        TransferRequest request{EncodeBlanks(url), {}, false, first_address, std::move(stop)};
        for (long redirects = 0;; ++redirects) {
            // The same sink can serve every round: PerformGet ends a redirect at its head, so no
            // redirect body reaches it.
            Result<TransferOutcome> outcome = PerformGet(handle.get(), limits_, request, sink);
            if (!outcome) {
                return outcome.error();
            }
            if (!IsRedirect(outcome->status) || outcome->location.empty()) {
                return ResponseHead{outcome->status, outcome->retry_after};
            }
            // With a limit of 10, ten redirects are followed and the eleventh fails, after eleven
            // GETs; with 0 the first one fails.
            if (redirects == limits_.max_redirects) {
                return Error(fmt::format("Get \"{}\": stopped after {} redirects", first_address,
                                         limits_.max_redirects));
            }
            Result<RedirectTarget> next = ResolveRedirect(request.url, outcome->location);
            if (!next) {
                return next.error();
            }
            // Must come before the next line, which moves `next->url` away. Later errors then name
            // the current hop, not the first address.
            request.address_for_errors = AddressForErrors(next->url);
            request.url = std::move(next->url);
            request.request_target = std::move(next->request_target);
        }
    }

    const HttpLimits limits_;
    CurlHandlePool pool_;
};

}  // namespace

std::unique_ptr<HttpClient> NewDownloadClient(const HttpLimits& limits) {
    return std::make_unique<DownloadClient>(limits);
}

}  // namespace tarnwick
