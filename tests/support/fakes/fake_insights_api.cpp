/*
 * Answers GET requests on a loopback port from a background thread, whatever their path. Each
 * request is logged and the current rule copied under the mutex; the rule's result then becomes
 * the status, the optional Retry-After header and a JSON body. Tests can swap the rule or read the
 * log while the server runs.
 */
#include "tests/support/fakes/fake_insights_api.hpp"

#include <httplib.h>

#include <chrono>
#include <stdexcept>

#include "tests/support/fakes/uncompressed_body.hpp"

namespace tarnwick::testing {

FakeInsightsApi::FakeInsightsApi(AnswerRule answer, int port)
    : server_(std::make_unique<httplib::Server>()), answer_(std::move(answer)) {
    server_->Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
        InsightsCall call{request.path, request.target};
        AnswerRule answer;
        {
            std::lock_guard guard(lock_);
            calls_.push_back(call);
            answer = answer_;
        }
        // Called without the lock, so a rule may use Calls() and find the current request already
        // in it.
        InsightsAnswer given = answer(call);
        response.status = given.status;
        if (!given.retry_after.empty()) {
            response.set_header("Retry-After", given.retry_after);
        }
        SetUncompressedBody(response, std::move(given.body), "application/json");
    });
    // Must come before the thread starts: destroying a joinable std::thread while the exception
    // unwinds would terminate the program.
    if (!server_->bind_to_port("127.0.0.1", port)) {
        throw std::runtime_error("the fake Insights API cannot listen on port " +
                                 std::to_string(port));
    }
    listener_ = std::thread([this] { server_->listen_after_bind(); });
    for (int tries = 0; tries < 500 && !server_->is_running(); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

FakeInsightsApi::~FakeInsightsApi() {
    // Makes listen_after_bind() return; without it the join would block.
    server_->stop();
    listener_.join();
}

void FakeInsightsApi::SetAnswerRule(AnswerRule answer) {
    std::lock_guard guard(lock_);
    answer_ = std::move(answer);
}

std::vector<InsightsCall> FakeInsightsApi::Calls() const {
    std::lock_guard guard(lock_);
    return calls_;
}

}  // namespace tarnwick::testing
