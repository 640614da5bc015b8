/*
 * Runs an HTTP server on a loopback port in a thread of its own and answers each matching GET with
 * what the current rule returns. The handler records the request and copies the rule under one
 * mutex, then calls the rule and shapes the response with the mutex free. Slow bodies come from
 * content providers that wait on a condition variable; the destructor signals it, so those waits
 * end before the server thread is joined.
 */
#include "tests/support/fakes/fake_bmrs_api.hpp"

#include <httplib.h>

#include <stdexcept>

#include "tests/support/fakes/uncompressed_body.hpp"

namespace tarnwick::testing {
namespace {

// The announced length of a stalled or dripping body: far more than it ever sends, and less than
// any build refuses to read. A body of known length is never compressed, so each dripped byte
// leaves at once.
constexpr std::size_t kUnendingLength = 1 << 24;

}  // namespace

BmrsAnswer FakeBmrsApi::Echo(const BmrsCall& call) {
    std::string body = call.service;
    // The query is a std::map, so parameters come out in name order, not in the order sent:
    // service X with ?b=2&a=1 gives "X|a=1|b=2".
    for (const auto& [name, value] : call.query) {
        body += "|" + name + "=" + value;
    }
    return body;
}

FakeBmrsApi::FakeBmrsApi(AnswerRule answer, int port)
    : answer_(std::move(answer)), server_(std::make_unique<httplib::Server>()) {
    server_->Get(R"(/BMRS/([^/]+)/v1)", [this](const httplib::Request& request,
                                               httplib::Response& response) {
        BmrsCall call{request.matches[1], request.target, {}, std::chrono::steady_clock::now()};
        // A repeated parameter keeps its last value: ?a=1&a=2 is recorded as a=2.
        for (const auto& [name, value] : request.params) {
            call.query[name] = value;
        }
        // The rule runs on a copy, outside the lock, so it may itself call Calls() or
        // SetAnswerRule() without deadlock. A request that has taken its copy keeps the old rule.
        AnswerRule answer;
        {
            std::lock_guard guard(lock_);
            calls_.push_back(call);
            answer = answer_;
        }
        Answer(answer(call), response);
    });
    // Kept-alive connections of a test's client are dropped soon after the test.
    server_->set_keep_alive_timeout(1);
    // Binding on this thread lets a failure throw from the constructor, before a thread exists
    // that would need joining.
    port_ = port == 0 ? server_->bind_to_any_port("127.0.0.1")
                      : (server_->bind_to_port("127.0.0.1", port) ? port : -1);
    if (port_ <= 0) {
        throw std::runtime_error("the fake BMRS API cannot listen on port " + std::to_string(port));
    }
    listener_ = std::thread([this] { server_->listen_after_bind(); });
    // Waits about a second at most (500 times 2 ms), because stop() only acts on a running server.
    for (int tries = 0; tries < 500 && !server_->is_running(); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

FakeBmrsApi::~FakeBmrsApi() {
    {
        // Setting the flag under the lock keeps a waiter from missing the notification between its
        // check and its sleep.
        std::lock_guard guard(lock_);
        ended_ = true;
    }
    ending_.notify_all();
    server_->stop();
    listener_.join();
}

void FakeBmrsApi::Answer(const BmrsAnswer& answer, httplib::Response& res) {
    res.status = answer.status;
    for (const auto& [name, value] : answer.headers) {
        res.set_header(name, value);
    }
    switch (answer.delivery) {
        case BmrsAnswer::Delivery::whole:
            // WithStatus(503) gets no body or content type here, while an empty 200 still gets
            // both.
            if (answer.status == 200 || !answer.body.empty()) {
                SetUncompressedBody(res, answer.body, answer.content_type);
            }
            break;
        case BmrsAnswer::Delivery::stall:
            // The providers run after this method has returned, when `answer` may be gone, so they
            // capture only `this`. Returning false breaks off the transfer short of the announced
            // length.
            res.set_content_provider(kUnendingLength, answer.content_type,
                                     [this](size_t, size_t, httplib::DataSink&) {
                                         WaitForEnd(std::chrono::minutes(5));
                                         return false;
                                     });
            break;
        case BmrsAnswer::Delivery::drip:
            res.set_content_provider(kUnendingLength, answer.content_type,
                                     [this](size_t, size_t, httplib::DataSink& sink) {
                                         if (WaitForEnd(std::chrono::seconds(2))) {
                                             return false;
                                         }
                                         return sink.write("<", 1);
                                     });
            break;
    }
}

bool FakeBmrsApi::WaitForEnd(std::chrono::milliseconds pause) {
    std::unique_lock held(lock_);
    // The wait releases the lock, so other requests go on meanwhile, and the predicate keeps a
    // spurious wake-up from ending the pause early.
    return ending_.wait_for(held, pause, [&] { return ended_; });
}

void FakeBmrsApi::SetAnswerRule(AnswerRule answer) {
    std::lock_guard guard(lock_);
    answer_ = std::move(answer);
}

std::vector<BmrsCall> FakeBmrsApi::Calls() const {
    std::lock_guard guard(lock_);
    return calls_;
}

std::string FakeBmrsApi::BaseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

}  // namespace tarnwick::testing
