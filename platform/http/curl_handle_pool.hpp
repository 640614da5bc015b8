#pragma once

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <vector>

namespace tarnwick {

struct CurlEasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasyHandle = std::unique_ptr<CURL, CurlEasyDeleter>;

// Idle libcurl handles kept between requests. A handle keeps its open connections, so taking
// one from here reuses a kept-alive connection to the same host. Safe for concurrent use: each
// request holds a handle of its own while it runs.
class CurlHandlePool {
  public:
    // A handle lent to one request; it goes back to the pool when the lease ends.
    class Lease {
      public:
        Lease(CurlHandlePool& pool, CurlEasyHandle handle)
            : pool_(&pool), handle_(std::move(handle)) {}
        Lease(Lease&&) = default;
        Lease& operator=(Lease&&) = delete;
        ~Lease() {
            if (handle_) {
                pool_->Return(std::move(handle_));
            }
        }

        // Null when libcurl could not make a handle.
        CURL* get() const { return handle_.get(); }

      private:
        CurlHandlePool* pool_;
        CurlEasyHandle handle_;
    };

    Lease Acquire();

  private:
    // More idle handles than this are closed: the process makes few requests at a time.
    static constexpr std::size_t kMaxIdle = 4;

    void Return(CurlEasyHandle handle);

    std::mutex lock_;
    std::vector<CurlEasyHandle> idle_;
};

}  // namespace tarnwick
