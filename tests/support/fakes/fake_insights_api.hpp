#pragma once

#include <functional>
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

// The loopback port that test builds use for the Insights API: the one in the built-in address.
inline const int kInsightsApiPort = PortOfAddress(settings::kInsightsBaseUrl);

// One request as the fake Insights API received it.
struct InsightsCall {
    std::string path;    // e.g. /datasets/FREQ
    std::string target;  // path and query exactly as sent
};

// What the fake answers: a status, a body, and a Retry-After header when it is not empty.
struct InsightsAnswer {
    int status = 200;
    std::string body;
    std::string retry_after;
};

// A stand-in for the BMRS Insights API on the loopback port of test builds. Every GET is recorded
// and answered by the answer rule. Tests that use it take the fixed port and so must be
// registered SERIAL.
class FakeInsightsApi {
  public:
    using AnswerRule = std::function<InsightsAnswer(const InsightsCall&)>;

    // Starts listening; throws std::runtime_error when the port cannot be taken.
    explicit FakeInsightsApi(AnswerRule answer, int port = kInsightsApiPort);
    ~FakeInsightsApi();
    FakeInsightsApi(const FakeInsightsApi&) = delete;
    FakeInsightsApi& operator=(const FakeInsightsApi&) = delete;

    void SetAnswerRule(AnswerRule answer);
    std::vector<InsightsCall> Calls() const;

  private:
    std::unique_ptr<httplib::Server> server_;
    std::thread listener_;
    mutable std::mutex lock_;
    AnswerRule answer_;
    std::vector<InsightsCall> calls_;
};

}  // namespace tarnwick::testing
