#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/http/testing/fake_http_server.hpp"

namespace tarnwick::testing {

// One request as the fake BMRS API received it.
struct BmrsRequest {
    std::string service;                       // from /BMRS/<service>/v1
    std::string target;                        // the request line's target, undecoded
    std::map<std::string, std::string> query;  // decoded parameters
    std::chrono::steady_clock::time_point arrival;
};

// A fake BMRS REST API on loopback. It records every request and answers with the status that
// the status rule gives (200 by default) and, for 200, the body of the body rule (by default
// "<service>|<name>=<value>|..." over the decoded parameters). Routes of a test's own go on
// `routes()` before Start(); they come before the generic BMRS route.
class FakeBmrsServer {
  public:
    using StatusRule = std::function<int(const BmrsRequest&)>;
    using BodyRule = std::function<std::string(const BmrsRequest&)>;

    void SetStatusRule(StatusRule rule) {
        std::lock_guard lock(mutex_);
        statusFor_ = std::move(rule);
    }
    void SetBodyRule(BodyRule rule) {
        std::lock_guard lock(mutex_);
        bodyFor_ = std::move(rule);
    }

    void Start() {
        http_.routes().Get(
            R"(/BMRS/([^/]+)/v1)", [this](const httplib::Request& req, httplib::Response& res) {
                BmrsRequest seen{req.matches[1], req.target, {}, std::chrono::steady_clock::now()};
                for (const auto& [name, value] : req.params) {
                    seen.query[name] = value;
                }
                StatusRule statusFor;
                BodyRule bodyFor;
                {
                    std::lock_guard lock(mutex_);
                    requests_.push_back(seen);
                    statusFor = statusFor_;
                    bodyFor = bodyFor_;
                }
                res.status = statusFor ? statusFor(seen) : 200;
                if (res.status == 200) {
                    res.set_content(bodyFor(seen), "text/xml");
                }
            });
        http_.Start();
    }

    std::string BaseUrl() const { return http_.BaseUrl(); }
    httplib::Server& routes() { return http_.routes(); }

    std::vector<BmrsRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<BmrsRequest> requests_;
    StatusRule statusFor_;
    BodyRule bodyFor_ = [](const BmrsRequest& request) {
        std::string body = request.service;
        for (const auto& [name, value] : request.query) {
            body += "|" + name + "=" + value;
        }
        return body;
    };
    // Last, so that the server stops before the state its handler uses goes away.
    FakeHttpServer http_;
};

}  // namespace tarnwick::testing
