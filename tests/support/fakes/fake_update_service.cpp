/*
 * Plays an update service with a version query, a download route and a /files/ route, served from
 * a background thread. Canned replies, a redirect and a stall flag sit behind one mutex, which the
 * setters and handlers share, so a test can change them between requests. A pre-routing hook logs
 * each request target before a handler runs. A reply can be cut short to imitate a broken
 * transfer.
 */
#include "tests/support/fakes/fake_update_service.hpp"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "tests/support/fakes/uncompressed_body.hpp"

namespace tarnwick::testing {
namespace {

// Builds a one-member object: version 1.2.0 gives {"name":"1.2.0"}, with quotes and other special
// characters escaped.
std::string NameReply(const std::string& version) {
    return nlohmann::json{{"name", version}}.dump();
}

void Answer(const FakeUpdateService::Reply& reply, httplib::Response& response) {
    response.status = reply.status;
    if (!reply.cut_after) {
        SetUncompressedBody(response, reply.body, "application/octet-stream");
        return;
    }
    // Copied because the provider runs after the handler has released the lock, when a setter may
    // already have replaced the reply.
    const std::string body = reply.body;
    // A 10-byte body with cut_after 4 announces 10 bytes, sends 4, and then fails at offset 4. A
    // cut_after of 10 or more delivers the whole body.
    const std::size_t sent = std::min(*reply.cut_after, body.size());
    response.set_content_provider(
        body.size(), "application/octet-stream",
        [body, sent](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            if (offset >= sent) {
                return false;  // closes the connection with the body unfinished
            }
            sink.write(body.data() + offset, std::min(length, sent - offset));
            return true;
        });
}

}  // namespace

FakeUpdateService::FakeUpdateService(int port)
    : server_(std::make_unique<httplib::Server>()),
      versionReply_{200, NameReply("0.0.1-beta.3"), std::nullopt},
      downloadReply_{404, "", std::nullopt} {
    server_->Get(R"(/product/versions/([^/]+)/view-latest/)",
                 [this](const httplib::Request&, httplib::Response& response) {
                     // The wait needs a unique_lock, since it gives up the mutex while stalled;
                     // setters, other handlers and the destructor can still take it. The reply is
                     // read after the wait, so one set during the stall is the one sent.
                     std::unique_lock lock(lock_);
                     released_.wait(lock, [&] { return !stalling_; });
                     Answer(versionReply_, response);
                 });
    server_->Get(R"(/product/versions/([^/]+)/download-latest/)",
                 [this](const httplib::Request&, httplib::Response& response) {
                     std::lock_guard guard(lock_);
                     // A redirect takes precedence over the download reply. Pointing it at a path
                     // under /files/ leads the client to that same reply on a second request.
                     if (!downloadRedirect_.empty()) {
                         response.set_redirect(downloadRedirect_);
                         return;
                     }
                     Answer(downloadReply_, response);
                 });
    server_->Get(R"(/files/.*)", [this](const httplib::Request&, httplib::Response& response) {
        std::lock_guard guard(lock_);
        Answer(downloadReply_, response);
    });
    // Recorded before the answer is sent, so a test that saw the answer also sees the request.
    server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        std::lock_guard guard(lock_);
        requests_.push_back(request.target);
        // Unhandled passes the request on to the routes, so the log also holds requests that match
        // none of them and version queries still stalled.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Kept-alive connections of a test's client are dropped soon after the test.
    server_->set_keep_alive_timeout(1);
    if (port == 0) {
        port_ = server_->bind_to_any_port(kUpdateServiceHost);
    } else if (server_->bind_to_port(kUpdateServiceHost, port)) {
        port_ = port;
    }
    if (port_ <= 0) {
        throw std::runtime_error("the fake update service cannot listen on port " +
                                 std::to_string(port));
    }
    listener_ = std::thread([this] { server_->listen_after_bind(); });
    // Allows about ten seconds (5000 times 2 ms) for the server to run before the constructor
    // returns.
    for (int tries = 0; tries < 5000 && !server_->is_running(); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

FakeUpdateService::~FakeUpdateService() {
    {
        std::lock_guard guard(lock_);
        // Frees stalled version queries first; the join waits for their handlers, which would
        // otherwise never finish.
        stalling_ = false;
    }
    released_.notify_all();
    server_->stop();
    listener_.join();
}

std::string FakeUpdateService::BaseUrl() const {
    return std::string("http://") + kUpdateServiceHost + ":" + std::to_string(port_);
}

void FakeUpdateService::SetLatestVersion(const std::string& version) {
    // Replaces the whole reply, so an error status or cut set earlier is dropped too. The lock is
    // taken inside SetVersionReply, not here.
    SetVersionReply({200, NameReply(version), std::nullopt});
}

void FakeUpdateService::SetVersionReply(Reply reply) {
    std::lock_guard guard(lock_);
    versionReply_ = std::move(reply);
}

void FakeUpdateService::StallVersionQuery() {
    std::lock_guard guard(lock_);
    stalling_ = true;
}

void FakeUpdateService::SetDownloadBody(std::optional<std::string> body) {
    // No value means 404, while an empty string is a 200 with an empty body.
    if (body) {
        SetDownloadReply({200, std::move(*body), std::nullopt});
    } else {
        SetDownloadReply({404, "", std::nullopt});
    }
}

void FakeUpdateService::SetDownloadReply(Reply reply) {
    std::lock_guard guard(lock_);
    downloadReply_ = std::move(reply);
}

void FakeUpdateService::RedirectDownloadTo(std::string path) {
    std::lock_guard guard(lock_);
    downloadRedirect_ = std::move(path);
}

std::vector<std::string> FakeUpdateService::Requests() const {
    std::lock_guard guard(lock_);
    return requests_;
}

}  // namespace tarnwick::testing
