#include <utility>

#include "platform/http/address_text.hpp"
#include "platform/http/curl_handle_pool.hpp"
#include "platform/http/curl_transfer.hpp"
#include "platform/http/http_client.hpp"

namespace tarnwick {
namespace {

// The ordinary client: libcurl follows redirects up to the limit.
class CurlHttpClient final : public HttpClient {
  public:
    explicit CurlHttpClient(const HttpLimits& limits) : limits_(limits) {}

  private:
    Result<ResponseHead> Transfer(const std::string& url, const BodySink& sink,
                                  std::stop_token stop) override {
        const CurlHandlePool::Lease handle = pool_.Acquire();
        const TransferRequest request{
            EncodeBlanks(url), {}, true, AddressForErrors(url), std::move(stop)};
        Result<TransferOutcome> outcome = PerformGet(handle.get(), limits_, request, sink);
        if (!outcome) {
            return outcome.error();
        }
        return ResponseHead{outcome->status, outcome->retryAfter, std::move(outcome->refusal),
                            std::move(outcome->bodyHold)};
    }

    const HttpLimits limits_;
    CurlHandlePool pool_;
};

}  // namespace

HttpClient& SharedHttpClient() {
    // Never destroyed: a periodic job may still hold it while the process ends.
    static HttpClient* const client = new CurlHttpClient(HttpLimits{});
    return *client;
}

std::unique_ptr<HttpClient> NewHttpClient(const HttpLimits& limits) {
    return std::make_unique<CurlHttpClient>(limits);
}

}  // namespace tarnwick
