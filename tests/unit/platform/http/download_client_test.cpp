#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/http/http_client.hpp"
#include "tests/support/fakes/fake_http_server.hpp"

namespace tarnwick {
namespace {

using testing::FakeHttpServer;

class DownloadClientTest : public ::testing::Test {
  protected:
    // Downloads `url`, collecting the body and the number of pieces it came in.
    Result<long> Fetch(const std::string& url) {
        return client_->Download(url, [&](std::string_view chunk) -> Status {
            body_.append(chunk);
            ++pieces_;
            return kOk;
        });
    }

    FakeHttpServer server_;
    std::unique_ptr<HttpClient> client_ = NewDownloadClient(testing::ShortLimits());
    std::string body_;
    int pieces_ = 0;
};

TEST_F(DownloadClientTest, StreamsA200BodyIntoTheSink) {
    std::string executable;
    for (int i = 0; i < 200000; ++i) {
        executable += static_cast<char>(i * 7 % 256);
    }
    server_.routes().Get("/download-latest/", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(executable, "application/octet-stream");
    });
    server_.Start();

    const Result<long> status =
        Fetch(server_.BaseUrl() + "/download-latest/?architecture=amd64&operating_system=windows");

    ASSERT_TRUE(status.ok()) << status.error().text();
    EXPECT_EQ(*status, 200);
    EXPECT_EQ(body_, executable);
    EXPECT_GT(pieces_, 1);
}

TEST_F(DownloadClientTest, SendsTheRedirectTargetsPathDecodedAndItsQueryAsGiven) {
    std::vector<std::string> targets;
    server_.routes().Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
        targets.push_back(req.target);
        if (req.path == "/product/versions/Tarnwick/download-latest/") {
            res.set_redirect("/files/tarnwick%5Fv0.0.2.exe?sig=a%2Bb", 302);
        } else {
            res.set_content("MZ new version", "application/octet-stream");
        }
    });
    server_.Start();

    const Result<long> status = Fetch(server_.BaseUrl() +
                                      "/product/versions/Tarnwick/download-latest/"
                                      "?architecture=amd64&operating_system=windows");

    ASSERT_TRUE(status.ok()) << status.error().text();
    EXPECT_EQ(*status, 200);
    EXPECT_EQ(body_, "MZ new version");
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0],
              "/product/versions/Tarnwick/download-latest/"
              "?architecture=amd64&operating_system=windows");
    EXPECT_EQ(targets[1], "/files/tarnwick_v0.0.2.exe?sig=a%2Bb");
}

TEST_F(DownloadClientTest, FollowsARedirectToAnotherServer) {
    FakeHttpServer storage;
    storage.routes().Get("/blob", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("from storage", "application/octet-stream");
    });
    storage.Start();
    server_.routes().Get("/latest", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(storage.BaseUrl() + "/blob", 307);
    });
    server_.Start();

    const Result<long> status = Fetch(server_.BaseUrl() + "/latest");

    ASSERT_TRUE(status.ok()) << status.error().text();
    EXPECT_EQ(*status, 200);
    EXPECT_EQ(body_, "from storage");
}

TEST_F(DownloadClientTest, FollowsTenRedirectsAndStopsAtTheEleventh) {
    server_.routes().Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        const int left = std::stoi(req.matches[1]);
        if (left == 0) {
            res.set_content("landed", "application/octet-stream");
        } else {
            res.set_redirect("/hop/" + std::to_string(left - 1) + "?token=secret", 301);
        }
    });
    server_.Start();

    const Result<long> ten_hops = Fetch(server_.BaseUrl() + "/hop/10");
    ASSERT_TRUE(ten_hops.ok()) << ten_hops.error().text();
    EXPECT_EQ(body_, "landed");

    const Result<long> eleven_hops = Fetch(server_.BaseUrl() + "/hop/11?token=secret");
    ASSERT_FALSE(eleven_hops.ok());
    EXPECT_EQ(eleven_hops.error().text(),
              "Get \"" + server_.BaseUrl() + "/hop/11\": stopped after 10 redirects");
}

TEST_F(DownloadClientTest, AnotherStatusReturnsWithoutTouchingTheSink) {
    server_.routes().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("not here", "text/plain");
    });
    server_.Start();

    const Result<long> status = Fetch(server_.BaseUrl() + "/missing");

    ASSERT_TRUE(status.ok()) << status.error().text();
    EXPECT_EQ(*status, 404);
    EXPECT_EQ(pieces_, 0);
}

TEST_F(DownloadClientTest, ASinkErrorEndsTheDownloadWithThatError) {
    server_.routes().Get("/big", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(300000, 'x'), "application/octet-stream");
    });
    server_.Start();

    const Result<long> status = client_->Download(
        server_.BaseUrl() + "/big",
        [](std::string_view) -> Status { return Error("no space left on device"); });

    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().text(), "no space left on device");
}

TEST_F(DownloadClientTest, RefusesARedirectThatWouldInjectIntoTheRequest) {
    server_.routes().Get("/latest", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/file%0D%0AX-Injected:%20yes", 302);
    });
    server_.Start();

    const Result<long> status = Fetch(server_.BaseUrl() + "/latest?architecture=amd64");

    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().text(), "redirect from " + server_.BaseUrl() +
                                         "/latest points to a path with control characters");
}

TEST_F(DownloadClientTest, GetCollectsTheBody) {
    server_.routes().Get("/latest", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/v", 302);
    });
    server_.routes().Get("/v", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"name":"0.0.2"})", "application/json");
    });
    server_.Start();

    const Result<HttpResponse> response = client_->Get(server_.BaseUrl() + "/latest");

    ASSERT_TRUE(response.ok()) << response.error().text();
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, R"({"name":"0.0.2"})");
}

}  // namespace
}  // namespace tarnwick
