#pragma once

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

// A stand-in for the maker's update service on the loopback port of test builds. It answers the
// version query of any product with {"name":"<latest version>"} and, when a download body is set,
// the download with that body; anything else gets 404. Tests that use it take the fixed port and
// so must be registered SERIAL.
class FakeUpdateService {
  public:
    // Starts listening; throws std::runtime_error when the port cannot be taken.
    explicit FakeUpdateService(std::string latestVersion = "0.0.1-beta.3",
                               int port = kUpdateServicePort);
    ~FakeUpdateService();
    FakeUpdateService(const FakeUpdateService&) = delete;
    FakeUpdateService& operator=(const FakeUpdateService&) = delete;

    void SetLatestVersion(std::string version);
    // The executable served by the download; unset means the download answers 404.
    void SetDownloadBody(std::optional<std::string> body);

    // Each request received so far, as its path followed by "?" and its query when it has one.
    std::vector<std::string> Requests() const;

  private:
    std::unique_ptr<httplib::Server> server_;
    std::thread listener_;
    mutable std::mutex lock_;
    std::string latestVersion_;
    std::optional<std::string> downloadBody_;
    std::vector<std::string> requests_;
};

}  // namespace tarnwick::testing
