#include "platform/http/curl_handle_pool.hpp"

namespace tarnwick {
namespace {

// libcurl's process-wide set-up, done once before the first handle; never undone, since
// handles may be in use until the process ends.
bool CurlReady() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

}  // namespace

CurlHandlePool::Lease CurlHandlePool::Acquire() {
    {
        std::lock_guard guard(lock_);
        if (!idle_.empty()) {
            CurlEasyHandle handle = std::move(idle_.back());
            idle_.pop_back();
            return Lease(*this, std::move(handle));
        }
    }
    return Lease(*this, CurlEasyHandle{CurlReady() ? curl_easy_init() : nullptr});
}

void CurlHandlePool::Return(CurlEasyHandle handle) {
    std::lock_guard guard(lock_);
    if (idle_.size() < kMaxIdle) {
        idle_.push_back(std::move(handle));
    }
}

}  // namespace tarnwick
