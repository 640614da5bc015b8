#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "settings/settings.hpp"
#include "tests/loopback_port.hpp"

namespace httplib {
class Server;
}

namespace tarnwick::testing {

// The loopback address and port that test builds use for the update service.
inline constexpr const char* kUpdateServiceHost = "127.0.0.1";
inline const int kUpdateServicePort = PortOfAddress(settings::kUpdateBaseUrl);

// A stand-in for the maker's update service on a loopback port. It answers the version query of
// any product (by default {"name":"0.0.1-beta.3"}) and the download (by default 404) with what a
// test sets, and records every request. Tests that use the port of test builds (the default)
// must be registered SERIAL; port 0 takes a free port of its own.
class FakeUpdateService {
  public:
    struct Reply {
        int status = 200;
        std::string body;
        // When set, the head announces the whole body but only this many bytes of it are sent
        // before the connection is closed.
        std::optional<std::size_t> cut_after;
    };

    // Starts listening; throws std::runtime_error when the port cannot be taken.
    explicit FakeUpdateService(int port = kUpdateServicePort);
    ~FakeUpdateService();
    FakeUpdateService(const FakeUpdateService&) = delete;
    FakeUpdateService& operator=(const FakeUpdateService&) = delete;

    std::string BaseUrl() const;

    // The version query answers {"name": version} with status 200.
    void SetLatestVersion(const std::string& version);
    void SetVersionReply(Reply reply);
    // The version query is held unanswered until the service ends.
    void StallVersionQuery();

    // The executable served by the download with status 200; unset means the download answers
    // 404.
    void SetDownloadBody(std::optional<std::string> body);
    void SetDownloadReply(Reply reply);
    // The download redirects to `path` (under /files/), which answers the download reply.
    void RedirectDownloadTo(std::string path);

    // Each request received so far, as its target (path and query).
    std::vector<std::string> Requests() const;

  private:
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread listener_;
    mutable std::mutex lock_;
    std::condition_variable released_;
    bool stalling_ = false;
    Reply versionReply_;
    Reply downloadReply_;
    std::string downloadRedirect_;
    std::vector<std::string> requests_;
};

}  // namespace tarnwick::testing
