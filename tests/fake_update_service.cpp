/*
 * Plays an update server over loopback HTTP. A request first passes the pre-routing hook, which
 * records it, then the route handler, which replies from the current version or download body.
 * Test threads change and read that state through the setters and Requests(), under the mutex the
 * handlers take.
 */
#include "tests/fake_update_service.hpp"

#include <httplib.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace tarnwick::testing {
namespace {

std::string PathWithQuery(const httplib::Request& request) {
    std::string query;
    for (const auto& [name, value] : request.params) {
        // Parameters come decoded from a multimap sorted by name, so /p?b=2&a=1 is recorded as
        // /p?a=1&b=2.
        query += (query.empty() ? "" : "&") + name + "=" + value;
    }
    return query.empty() ? request.path : request.path + "?" + query;
}

}  // namespace

FakeUpdateService::FakeUpdateService(std::string latestVersion, int port)
    : server_(std::make_unique<httplib::Server>()), latestVersion_(std::move(latestVersion)) {
    server_->Get(R"(/product/versions/([^/]+)/view-latest/)", [this](const httplib::Request&,
                                                                     httplib::Response& response) {
        std::lock_guard guard(lock_);
        response.set_content(nlohmann::json{{"name", latestVersion_}}.dump(), "application/json");
    });
    server_->Get(R"(/product/versions/([^/]+)/download-latest/)",
                 [this](const httplib::Request&, httplib::Response& response) {
                     std::lock_guard guard(lock_);
                     // An empty string still counts as a set body.
                     if (downloadBody_) {
                         response.set_content(*downloadBody_, "application/octet-stream");
                     } else {
                         response.status = 404;
                     }
                 });
    // Recorded before the answer is sent, so a test that saw the answer also sees the request.
    server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        std::lock_guard guard(lock_);
        requests_.push_back(PathWithQuery(request));
        // Unhandled lets normal routing go on, so paths that match no route are logged too. The
        // guard is released on return, before a route handler locks the same mutex.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Binding on the caller's thread lets a taken port throw here, before there is a listener
    // thread to join.
    if (!server_->bind_to_port(kUpdateServiceHost, port)) {
        throw std::runtime_error("the fake update service cannot listen on port " +
                                 std::to_string(port));
    }
    listener_ = std::thread([this] { server_->listen_after_bind(); });
    for (int tries = 0; tries < 500 && !server_->is_running(); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

FakeUpdateService::~FakeUpdateService() {
    server_->stop();
    // The join comes before the members are destroyed, since running handlers still use them.
    listener_.join();
}

void FakeUpdateService::SetLatestVersion(std::string version) {
    std::lock_guard guard(lock_);
    latestVersion_ = std::move(version);
}

void FakeUpdateService::SetDownloadBody(std::optional<std::string> body) {
    std::lock_guard guard(lock_);
    downloadBody_ = std::move(body);
}

std::vector<std::string> FakeUpdateService::Requests() const {
    std::lock_guard guard(lock_);
    return requests_;
}

}  // namespace tarnwick::testing
