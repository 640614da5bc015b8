/*
 * Serves canned XML over loopback HTTP and records what was asked. The constructor binds the port,
 * then a listener thread runs the server, whose handler logs each call and asks the current rule
 * for the body. Test threads share the rule and the log with it under one mutex.
 */
#include "tests/fake_bmrs_api.hpp"

#include <httplib.h>

#include <chrono>
#include <stdexcept>

namespace tarnwick::testing {

FakeBmrsApi::FakeBmrsApi(AnswerRule answer, int port)
    : server_(std::make_unique<httplib::Server>()), answer_(std::move(answer)) {
    server_->Get(R"(/BMRS/([^/]+)/v1)",
                 [this](const httplib::Request& request, httplib::Response& response) {
                     BmrsCall call{request.matches[1], {}};
                     for (const auto& [name, value] : request.params) {
                         call.query[name] = value;
                     }
                     AnswerRule answer;
                     {
                         // The rule is copied here and run after the lock is released, so it may
                         // itself use Calls() or SetAnswerRule() without deadlock.
                         std::lock_guard guard(lock_);
                         calls_.push_back(call);
                         answer = answer_;
                     }
                     response.set_content(answer(call), "text/xml");
                 });
    if (!server_->bind_to_port("127.0.0.1", port)) {
        throw std::runtime_error("the fake BMRS API cannot listen on port " + std::to_string(port));
    }
    listener_ = std::thread([this] { server_->listen_after_bind(); });
    for (int tries = 0; tries < 500 && !server_->is_running(); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

FakeBmrsApi::~FakeBmrsApi() {
    // Stopping makes the listening call return; without it the join would wait forever.
    server_->stop();
    listener_.join();
}

void FakeBmrsApi::SetAnswerRule(AnswerRule answer) {
    std::lock_guard guard(lock_);
    answer_ = std::move(answer);
}

std::vector<BmrsCall> FakeBmrsApi::Calls() const {
    std::lock_guard guard(lock_);
    return calls_;
}

}  // namespace tarnwick::testing
