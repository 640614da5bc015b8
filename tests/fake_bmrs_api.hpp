#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "settings/settings.hpp"
#include "tests/loopback_port.hpp"

namespace httplib {
class Server;
}

namespace tarnwick::testing {

// The loopback port that test builds use for the BMRS API: the one in the built-in address.
inline const int kBmrsApiPort = PortOfAddress(settings::kBmrsBaseUrl);

// One request as the fake BMRS API received it.
struct BmrsCall {
    std::string service;                       // from /BMRS/<service>/v1
    std::map<std::string, std::string> query;  // decoded parameters
};

// A stand-in for the BMRS REST API on the loopback port of test builds. Every request to
// /BMRS/<service>/v1 is recorded and answered 200 with the XML body that the answer rule gives.
// Tests that use it take the fixed port and so must be registered SERIAL.
class FakeBmrsApi {
  public:
    using AnswerRule = std::function<std::string(const BmrsCall&)>;

    // Starts listening; throws std::runtime_error when the port cannot be taken.
    explicit FakeBmrsApi(AnswerRule answer, int port = kBmrsApiPort);
    ~FakeBmrsApi();
    FakeBmrsApi(const FakeBmrsApi&) = delete;
    FakeBmrsApi& operator=(const FakeBmrsApi&) = delete;

    void SetAnswerRule(AnswerRule answer);
    std::vector<BmrsCall> Calls() const;

  private:
    std::unique_ptr<httplib::Server> server_;
    std::thread listener_;
    mutable std::mutex lock_;
    AnswerRule answer_;
    std::vector<BmrsCall> calls_;
};

}  // namespace tarnwick::testing
