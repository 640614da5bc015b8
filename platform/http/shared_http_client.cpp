#include <memory>
#include <string>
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
        std::shared_ptr<BudgetHold> hold;
        if (limits_.body_budget != nullptr) {
            // Waits here, before the request is sent, until its answer fits.
            hold = limits_.body_budget->Admit(url.substr(0, url.find('?')), stop);
            if (!hold) {
                return Error("Get \"" + AddressForErrors(url) + "\": the request was stopped",
                             ErrorKind::cancelled);
            }
        }
        const CurlHandlePool::Lease handle = pool_.Acquire();
        const TransferRequest request{
            EncodeBlanks(url), {}, true, AddressForErrors(url), std::move(stop), std::move(hold)};
        Result<TransferOutcome> outcome = PerformGet(handle.get(), limits_, request, sink);
        if (!outcome) {
            return outcome.error();
        }
        return ResponseHead{outcome->status, outcome->retry_after, std::move(outcome->refusal),
                            std::move(outcome->body_hold)};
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

std::unique_ptr<HttpClient> MakeHttpClient(const HttpLimits& limits) {
    return std::make_unique<CurlHttpClient>(limits);
}

}  // namespace tarnwick
