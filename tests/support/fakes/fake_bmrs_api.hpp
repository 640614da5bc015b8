#pragma once

#include <chrono>
#include <condition_variable>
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
struct Response;
}  // namespace httplib

namespace tarnwick::testing {

// The loopback port that test builds use for the BMRS API: the one in the built-in address.
inline const int kBmrsApiPort = PortOfAddress(settings::kBmrsBaseUrl);

// One request as the fake BMRS API received it.
struct BmrsCall {
    std::string service;                       // from /BMRS/<service>/v1
    std::string target;                        // the request line's target, undecoded
    std::map<std::string, std::string> query;  // decoded parameters
    std::chrono::steady_clock::time_point arrival;
};

// What the fake BMRS API answers to one request.
struct BmrsAnswer {
    // How the body travels.
    enum class Delivery {
        whole,  // at once
        stall,  // the head goes out, then nothing more until the fake ends
        drip,   // the head, then one byte every two seconds until the fake ends
    };

    // 200 with `body` as XML.
    BmrsAnswer(std::string text = {}) : body(std::move(text)) {}
    // Another status, without a body.
    static BmrsAnswer WithStatus(int code) {
        BmrsAnswer answer;
        answer.status = code;
        return answer;
    }

    int status = 200;
    std::string body;
    std::string content_type = "text/xml";
    std::map<std::string, std::string> headers;
    Delivery delivery = Delivery::whole;
};

// A stand-in for the BMRS REST API on a loopback port: every request to /BMRS/<service>/v1 is
// recorded and answered as the answer rule says. Port 0 takes a free port; tests that take the
// port of the built-in address (the default) must be registered SERIAL.
class FakeBmrsApi {
  public:
    using AnswerRule = std::function<BmrsAnswer(const BmrsCall&)>;

    // "<service>|<name>=<value>|..." over the decoded parameters.
    static BmrsAnswer Echo(const BmrsCall& call);

    // Starts listening; throws std::runtime_error when the port cannot be taken.
    explicit FakeBmrsApi(AnswerRule answer = Echo, int port = kBmrsApiPort);
    // Ends every stalled or dripping answer, then stops listening.
    ~FakeBmrsApi();
    FakeBmrsApi(const FakeBmrsApi&) = delete;
    FakeBmrsApi& operator=(const FakeBmrsApi&) = delete;

    void SetAnswerRule(AnswerRule answer);
    std::vector<BmrsCall> Calls() const;
    std::string BaseUrl() const;

  private:
    void Answer(const BmrsAnswer& answer, httplib::Response& response);
    // Waits up to `pause` for the fake to end; true when it has.
    bool WaitForEnd(std::chrono::milliseconds pause);

    mutable std::mutex lock_;
    std::condition_variable ending_;
    bool ended_ = false;
    AnswerRule answer_;
    std::vector<BmrsCall> calls_;
    int port_ = 0;
    std::unique_ptr<httplib::Server> server_;
    std::thread listener_;
};

}  // namespace tarnwick::testing
