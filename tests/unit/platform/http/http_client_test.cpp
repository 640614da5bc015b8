/*
 * Runs real requests from the HTTP client against small servers in the same process and checks
 * what comes back as a response or an error. The tests register routes, start the server, build
 * addresses from its BaseUrl and then call Get. Handlers run on the server's threads and often
 * write into locals of the test through references, so those locals must outlive the request that
 * uses them. Responses that have to hang wait on a Gate, which the fixture opens when it is torn
 * down. Tests that need other limits than the fixture's build a client of their own.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <istream>
#include <iterator>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "platform/http/http_client.hpp"
#include "tests/support/fakes/fake_http_server.hpp"

namespace tarnwick {
namespace {

using testing::FakeHttpServer;

// Holds a server handler until the test lets it go (or ten seconds pass), so that a response
// can start and then stall.
class Gate {
  public:
    // The predicate makes an Open that came before this call count too, and sends spurious
    // wake-ups back to waiting. The result of wait_for is dropped, so running out of time looks to
    // the caller just like an opened gate.
    void Wait() {
        std::unique_lock lock(mutex_);
        opened_.wait_for(lock, std::chrono::seconds(10), [&] { return open_; });
    }
    // Opening is permanent: open_ is never set back, so handlers that reach Wait later pass
    // straight through. notify_all is used because more than one stalled handler may be waiting on
    // the same gate.
    void Open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// Sends the head (status and a promised length) at once, then stalls until `gate` opens.
void RespondThenStall(httplib::Response& res, int status, Gate& gate) {
    res.status = status;
    // The provider writes none of the 1000 promised bytes. Returning false after the wait makes
    // the library give up the response, so the client is left with a head and a body short of its
    // announced length.
    res.set_content_provider(1000, "application/octet-stream",
                             [&gate](size_t, size_t, httplib::DataSink&) {
                                 gate.Wait();
                                 return false;
                             });
}

// Gives each test a gate, a server that the test itself must start, and a client with short
// limits. Members are destroyed in reverse order: first the client, then the server, then the
// gate.
class HttpClientTest : public ::testing::Test {
  protected:
    // The destructor's body runs before the members are destroyed, so a handler still waiting is
    // let go before the server is torn down. Without this it would sit in Wait until its ten
    // seconds ran out.
    ~HttpClientTest() override { stalled_.Open(); }

    // Declared before the server so that it outlives the server's handler threads.
    Gate stalled_;
    FakeHttpServer server_;
    std::unique_ptr<HttpClient> client_ = MakeHttpClient(testing::ShortLimits());
};

TEST_F(HttpClientTest, ReturnsTheBodyOfA200AndSendsBlanksAsPercent20) {
    std::string target;
    std::string from;
    server_.routes().Get("/BMRS/B1610/v1",
                         [&](const httplib::Request& req, httplib::Response& res) {
                             target = req.target;
                             from = req.get_param_value("FromDateTime");
                             res.set_content("<response>ok</response>", "text/xml");
                         });
    server_.Start();

    const Result<HttpResponse> response = client_->Get(
        server_.BaseUrl() + "/BMRS/B1610/v1?APIKey=k:1&FromDateTime=2021-03-01 00:00:00&Q=%41");

    ASSERT_TRUE(response.ok()) << response.error().text();
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "<response>ok</response>");
    // Blanks become %20, while the colons and the ready-made %41 pass through untouched; escaping
    // the whole address again would have turned %41 into %2541.
    EXPECT_EQ(target, "/BMRS/B1610/v1?APIKey=k:1&FromDateTime=2021-03-01%2000:00:00&Q=%41");
    // The server decodes %20 on its side, so the parameter has the same blank as in the address
    // given to Get.
    EXPECT_EQ(from, "2021-03-01 00:00:00");
}

// An empty body under a 200 is a complete answer, so the result must be ok with an empty string
// and not an error.
TEST_F(HttpClientTest, A200WithAnEmptyBodyGivesAnEmptyBody) {
    server_.routes().Get("/empty", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("", "text/xml");
    });
    server_.Start();

    const Result<HttpResponse> response = client_->Get(server_.BaseUrl() + "/empty");

    ASSERT_TRUE(response.ok()) << response.error().text();
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "");
}

TEST_F(HttpClientTest, ABodyOfSeveralMegabytesArrivesWholeAndInOrder) {
    std::string document;
    // 7 << 19 is 3,670,016 bytes, or 3.5 MiB. The text is the running count 0,1,2,... so a lost,
    // doubled or swapped stretch shows in the comparison even where the length is right.
    for (int i = 0; document.size() < (std::size_t{7} << 19); ++i) {
        document += std::to_string(i) + ',';
    }
    server_.routes().Get("/large", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(document, "application/octet-stream");
    });
    server_.Start();

    const Result<HttpResponse> response = client_->Get(server_.BaseUrl() + "/large");

    ASSERT_TRUE(response.ok()) << response.error().text();
    EXPECT_EQ(response->status, 200);
    // EXPECT_TRUE rather than EXPECT_EQ keeps a mismatch from printing megabytes of text; the size
    // received is printed instead.
    EXPECT_TRUE(response->body == document) << response->body.size() << " bytes";
}

// A body over the limit fails as too large, whether its head announces its length or it comes
// in chunks of unknown length; one at the limit arrives.
TEST_F(HttpClientTest, ABodyOverTheLimitIsRefused) {
    const std::string body(300'000, 'x');
    server_.routes().Get("/announced", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, "application/octet-stream");
    });
    server_.routes().Get("/chunked", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream",
                                         [&](std::size_t offset, httplib::DataSink& sink) {
                                             if (offset < body.size()) {
                                                 // Six writes at offsets 0 to 250,000 make up the
                                                 // body, and the call at offset 300,000 ends it. The
                                                 // write size is fixed, so the body's length has to
                                                 // stay a multiple of 50,000 or the last write would
                                                 // read past its end.
                                                 sink.write(body.data() + offset, 50'000);
                                             } else {
                                                 sink.done();
                                             }
                                             return true;
                                         });
    });
    server_.Start();

    for (const char* path : {"/announced", "/chunked"}) {
        SCOPED_TRACE(path);
        HttpLimits limits = testing::ShortLimits();
        // One byte less than the body, 299,999, which is the number the error text below must
        // name.
        limits.max_body_bytes = body.size() - 1;
        const Result<HttpResponse> refused =
            MakeHttpClient(limits)->Get(server_.BaseUrl() + path + "?key=secret");
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().kind(), ErrorKind::too_large);
        // The expected address stops at the path: the query sent with the request must not show up
        // in the error.
        EXPECT_EQ(refused.error().text(), "Get \"" + server_.BaseUrl() + path +
                                              "\": the answer is larger than 299999 bytes, the "
                                              "most one answer may be");

        // The limit is inclusive: 300,000 bytes pass under a limit of 300,000, both with an
        // announced length and in chunks.
        limits.max_body_bytes = body.size();
        const Result<HttpResponse> read = MakeHttpClient(limits)->Get(server_.BaseUrl() + path);
        ASSERT_TRUE(read.ok()) << read.error().text();
        EXPECT_EQ(read->body.size(), body.size());
    }
}

// Two 3 MiB answers and a budget of 1 MiB: the first arrives whatever the budget (nothing else is
// held); the second is not even sent (for longer than the low-speed limit) until the first is
// read, then arrives whole.
TEST_F(HttpClientTest, ABodyWaitsForRoomInTheBudget) {
    std::string document;
    for (int i = 0; document.size() < (std::size_t{3} << 20); ++i) {
        document += std::to_string(i) + ',';
    }
    // Atomic because a server thread counts up while the test thread reads it with the second
    // request still pending.
    std::atomic<int> asked = 0;
    server_.routes().Get("/large", [&](const httplib::Request&, httplib::Response& res) {
        ++asked;
        res.set_content(document, "application/octet-stream");
    });
    server_.Start();
    // 1 MiB, a third of one answer. The budget is declared before the client and both responses,
    // so it is still there when they are destroyed and hand back what they hold.
    ByteBudget budget(std::size_t{1} << 20);
    HttpLimits limits = testing::ShortLimits();
    limits.body_budget = &budget;
    const std::unique_ptr<HttpClient> client = MakeHttpClient(limits);

    // Held in an optional so that the test can destroy the response, and with it any bytes still
    // counted against the budget, at a moment of its choosing.
    std::optional<Result<HttpResponse>> first = client->Get(server_.BaseUrl() + "/large");
    ASSERT_TRUE(first->ok()) << first->error().text();
    // The budget counts the full 3 MiB although its size is 1 MiB: a body that arrives while
    // nothing else is held may overdraw it.
    EXPECT_EQ(budget.Held(), document.size());
    std::atomic<bool> second_done = false;
    std::optional<Result<HttpResponse>> second;
    std::thread waiting([&] {
        second = client->Get(server_.BaseUrl() + "/large");
        second_done = true;
    });
    // Three seconds outlast the two-second low-speed time of the short limits, so a request that
    // had been sent and then starved would already have failed by now.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    // Both values are taken before the first body is read, since reading it makes room and lets
    // the second request go ahead.
    const bool done_while_full = second_done;
    const int asked_while_full = asked;
    // Reading the first body gives its bytes back as it goes.
    {
        // The body is moved into the reader, so the reader now owns the bytes and can give them
        // back piece by piece. An empty piece marks the end of the text.
        PiecedTextReader reader(std::move((*first)->body));
        std::string read;
        for (std::string_view piece = reader.Next(); !piece.empty(); piece = reader.Next()) {
            read += piece;
        }
        EXPECT_EQ(read.size(), document.size());
    }
    first.reset();
    // The join must come before second is looked at, because the thread writes it without a lock.
    // No ASSERT may stand between the start of the thread and this line: leaving the test with the
    // thread still joinable would end the whole program.
    waiting.join();

    EXPECT_FALSE(done_while_full);
    EXPECT_EQ(asked_while_full, 1);
    ASSERT_TRUE(second->ok()) << second->error().text();
    EXPECT_TRUE((*second)->body == document);
    // Only the second body is counted now, so the bytes of the first were given back in full and
    // none were counted twice.
    EXPECT_EQ(budget.Held(), document.size());
    second.reset();
    EXPECT_EQ(budget.Held(), 0u);
}

TEST_F(HttpClientTest, OtherStatusesComeBackWithoutTheirBody) {
    server_.routes().Get(R"(/status/(\d+))",
                         [](const httplib::Request& req, httplib::Response& res) {
                             res.status = std::stoi(req.matches[1]);
                             // HTTP allows no body with 204 and 304. The other statuses get one
                             // here, so the empty body expected below shows that the client
                             // dropped it, even for the successful 201.
                             if (res.status != 204 && res.status != 304) {
                                 res.set_content("an error page", "text/html");
                             }
                         });
    server_.Start();

    for (const long status : {201L, 204L, 304L, 500L, 503L}) {
        const Result<HttpResponse> response =
            client_->Get(server_.BaseUrl() + "/status/" + std::to_string(status));
        ASSERT_TRUE(response.ok()) << status << ": " << response.error().text();
        EXPECT_EQ(response->status, status);
        EXPECT_EQ(response->body, "") << status;
    }
}

// Were the body of a 503 read, this request would end as a stall error.
TEST_F(HttpClientTest, StopsAtTheHeadOfANon200Response) {
    server_.routes().Get("/unavailable", [&](const httplib::Request&, httplib::Response& res) {
        RespondThenStall(res, 503, stalled_);
    });
    server_.Start();

    const Result<HttpResponse> response = client_->Get(server_.BaseUrl() + "/unavailable");

    ASSERT_TRUE(response.ok()) << response.error().text();
    EXPECT_EQ(response->status, 503);
}

// A refused request says why in its body: up to 16 KiB of it comes back with the status, also
// when the rest never arrives.
TEST_F(HttpClientTest, ARefusalComesBackWithTheStartOfItsBody) {
    // 40 KiB is well past the 16 KiB that are kept, so the cut has to fall inside the body.
    const std::string large(40 * 1024, 'x');
    server_.routes().Get(R"(/status/(\d+))",
                         [](const httplib::Request& req, httplib::Response& res) {
                             res.status = std::stoi(req.matches[1]);
                             res.set_content("{\"title\":\"Bad\"}", "application/json");
                         });
    server_.routes().Get("/large", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 400;
        res.set_content(large, "text/plain");
    });
    server_.routes().Get("/stalled", [&](const httplib::Request&, httplib::Response& res) {
        RespondThenStall(res, 403, stalled_);
    });
    server_.Start();

    for (const long status : {400L, 403L, 404L, 429L}) {
        const Result<HttpResponse> response =
            client_->Get(server_.BaseUrl() + "/status/" + std::to_string(status));
        ASSERT_TRUE(response.ok()) << status << ": " << response.error().text();
        EXPECT_EQ(response->status, status);
        EXPECT_EQ(response->body, "{\"title\":\"Bad\"}") << status;
    }
    const Result<HttpResponse> cut = client_->Get(server_.BaseUrl() + "/large");
    ASSERT_TRUE(cut.ok()) << cut.error().text();
    EXPECT_EQ(cut->status, 400);
    // Exactly the first 16,384 of the 40,960 bytes are expected; the cut is not reported as an
    // error.
    EXPECT_EQ(cut->body, large.substr(0, 16 * 1024));

    // The status is already known when the body stalls, so the refusal still comes back as a
    // response. Its body is empty because the handler never wrote a byte.
    const Result<HttpResponse> stalled = client_->Get(server_.BaseUrl() + "/stalled");
    ASSERT_TRUE(stalled.ok()) << stalled.error().text();
    EXPECT_EQ(stalled->status, 403);
    EXPECT_EQ(stalled->body, "");
}

// Unlike a refusal, a 200 is only worth something with its whole body, so a stall after the head
// makes the result an error.
TEST_F(HttpClientTest, A200BodyThatStallsIsAFailure) {
    server_.routes().Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
        RespondThenStall(res, 200, stalled_);
    });
    server_.Start();

    const Result<HttpResponse> response = client_->Get(server_.BaseUrl() + "/slow?APIKey=k");

    ASSERT_FALSE(response.ok());
    // rfind with position 0 looks for the prefix at the very start only, giving 0 on a match and
    // npos otherwise. The rest of the message is left open, but the prefix has no query.
    EXPECT_EQ(response.error().text().rfind("Get \"" + server_.BaseUrl() + "/slow\": ", 0), 0u)
        << response.error().text();
}

// A server that keeps a transfer alive with a byte now and then still fails it once the
// transfer stays below the low-speed limit for the low-speed time.
TEST_F(HttpClientTest, A200BodyThatDripsBelowTheLowSpeedLimitIsAFailure) {
    server_.routes().Get("/drip", [](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(100000, "application/json",
                                 [](size_t offset, size_t, httplib::DataSink& sink) {
                                     // Ten bytes a second, for at most half a minute.
                                     std::this_thread::sleep_for(std::chrono::milliseconds(100));
                                     return offset < 300 && sink.write("x", 1);
                                 });
    });
    server_.Start();
    HttpLimits limits = testing::ShortLimits();
    // About ten bytes a second arrive, far below 1024, so the transfer counts as slow from the
    // start although it never quite stops.
    limits.low_speed_bytes = 1024;
    const std::unique_ptr<HttpClient> client = MakeHttpClient(limits);

    const Result<HttpResponse> response = client->Get(server_.BaseUrl() + "/drip");

    ASSERT_FALSE(response.ok());
    EXPECT_NE(response.error().text().find("Less than 1024 bytes/sec transferred the last 2 "
                                           "seconds"),
              std::string::npos)
        << response.error().text();
}

// With the ordinary limits a stalled request would wait a minute; a stop ends it at once, whether
// the response head is still awaited or the body has stopped coming.
TEST_F(HttpClientTest, AStopEndsARunningTransfer) {
    testing::SilentServer silent;
    server_.routes().Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
        RespondThenStall(res, 200, stalled_);
    });
    server_.Start();
    const std::unique_ptr<HttpClient> client = MakeHttpClient(HttpLimits{});

    // The first address never gets a response head, the second gets its head and then no body, so
    // the stop is tried in both phases of a transfer.
    for (const std::string& url :
         {silent.BaseUrl() + "/BMRS/BOD/v1?APIKey=k", server_.BaseUrl() + "/slow?APIKey=k"}) {
        std::stop_source stop;
        // The pause gives the transfer time to get under way before the stop. The jthread is
        // declared after stop, so it is joined before the stop source it refers to is destroyed,
        // also when an ASSERT leaves the loop early.
        std::jthread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            stop.request_stop();
        });
        const auto started = std::chrono::steady_clock::now();

        const Result<HttpResponse> response = client->Get(url, stop.get_token());

        ASSERT_FALSE(response.ok()) << url;
        EXPECT_EQ(response.error().kind(), ErrorKind::cancelled) << response.error().text();
        EXPECT_EQ(response.error().text(),
                  "Get \"" + url.substr(0, url.find('?')) + "\": the request was stopped");
        // For /slow the gate gives way by itself after ten seconds, which is also within this
        // bound; there it is the cancelled kind checked above that shows the stop ended the
        // transfer.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30)) << url;
    }
}

TEST_F(HttpClientTest, AStopRequestedBeforehandSendsNothing) {
    int requests = 0;
    server_.routes().Get("/never", [&](const httplib::Request&, httplib::Response& res) {
        ++requests;
        res.set_content("", "text/plain");
    });
    server_.Start();
    std::stop_source stop;
    // The token is already stopped when Get receives it, so the call must return as cancelled
    // without the handler ever running, which the request count confirms.
    stop.request_stop();

    const Result<HttpResponse> response =
        client_->Get(server_.BaseUrl() + "/never", stop.get_token());

    ASSERT_FALSE(response.ok());
    EXPECT_EQ(response.error().kind(), ErrorKind::cancelled);
    EXPECT_EQ(requests, 0);
}

// Both redirects name only a path, so the client has to resolve them against the current server,
// and the queries must survive: step=2 becomes from=2 and ends up as "arrived via 2".
TEST_F(HttpClientTest, FollowsRedirectsToTheFinalResponse) {
    server_.routes().Get("/first", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/second?step=2", 301);
    });
    server_.routes().Get("/second", [](const httplib::Request& req, httplib::Response& res) {
        res.set_redirect("/final?from=" + req.get_param_value("step"), 302);
    });
    server_.routes().Get("/final", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("arrived via " + req.get_param_value("from"), "text/plain");
    });
    server_.Start();

    const Result<HttpResponse> response = client_->Get(server_.BaseUrl() + "/first");

    ASSERT_TRUE(response.ok()) << response.error().text();
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "arrived via 2");
}

// /hop/N answers with N redirects before it lands. /hop/10 therefore takes ten redirects and
// eleven requests and still works, while /hop/11 needs one redirect more than the client follows.
TEST_F(HttpClientTest, FollowsTenRedirectsAndFailsOnTheEleventh) {
    server_.routes().Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        const int left = std::stoi(req.matches[1]);
        if (left == 0) {
            res.set_content("landed", "text/plain");
        } else {
            res.set_redirect("/hop/" + std::to_string(left - 1), 302);
        }
    });
    server_.Start();

    const Result<HttpResponse> ten_hops = client_->Get(server_.BaseUrl() + "/hop/10");
    ASSERT_TRUE(ten_hops.ok()) << ten_hops.error().text();
    EXPECT_EQ(ten_hops->body, "landed");

    const Result<HttpResponse> eleven_hops = client_->Get(server_.BaseUrl() + "/hop/11?APIKey=k");
    ASSERT_FALSE(eleven_hops.ok());
    EXPECT_NE(eleven_hops.error().text().find("redirects"), std::string::npos)
        << eleven_hops.error().text();
}

TEST_F(HttpClientTest, OffersGzipAndDeliversTheBodyPlain) {
    const std::string document = "<response><item>" + std::string(5000, 'x') + "</item></response>";
    std::string offered;
    server_.routes().Get("/packed", [&](const httplib::Request& req, httplib::Response& res) {
        // Kept to show that the client asked for gzip by itself; the test sets no header.
        offered = req.get_header_value("Accept-Encoding");
        // Set by hand because the handler supplies bytes that are already packed; the header is
        // what tells the client to unpack them.
        res.set_header("Content-Encoding", "gzip");
        // A content type the server library would not compress a second time.
        res.set_content(testing::Gzip(document), "application/octet-stream");
    });
    server_.Start();

    const Result<HttpResponse> response = client_->Get(server_.BaseUrl() + "/packed");

    ASSERT_TRUE(response.ok()) << response.error().text();
    EXPECT_NE(offered.find("gzip"), std::string::npos) << offered;
    EXPECT_EQ(response->body, document);
}

TEST_F(HttpClientTest, ReusesTheConnectionForTheNextRequest) {
    std::vector<int> client_ports;
    server_.routes().Get("/ping", [&](const httplib::Request& req, httplib::Response& res) {
        // The port on the client's side identifies the connection, since a new connection would
        // come from another port. No lock is needed as the requests run strictly one after
        // another.
        client_ports.push_back(req.remote_port);
        res.set_content("pong", "text/plain");
    });
    server_.Start();

    for (int i = 0; i < 3; ++i) {
        const Result<HttpResponse> response = client_->Get(server_.BaseUrl() + "/ping");
        ASSERT_TRUE(response.ok()) << response.error().text();
    }

    // An ASSERT, because the lines below index the vector and would read past its end if a request
    // were missing.
    ASSERT_EQ(client_ports.size(), 3u);
    EXPECT_EQ(client_ports[1], client_ports[0]);
    EXPECT_EQ(client_ports[2], client_ports[0]);
}

TEST_F(HttpClientTest, ServesSeveralThreadsAtOnce) {
    server_.routes().Get(R"(/echo/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.matches[1].str(), "text/plain");
    });
    server_.Start();

    // The threads count mismatches here and the test checks the total after joining them; an
    // ASSERT inside the lambda would only leave the lambda.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                // Gives 40 distinct ids, 0 to 9 for the first thread up to 300 to 309 for the
                // last, so an answer delivered to the wrong thread or request cannot match by
                // chance.
                const std::string id = std::to_string(t * 100 + i);
                const Result<HttpResponse> response =
                    client_->Get(server_.BaseUrl() + "/echo/" + id);
                if (!response.ok() || response->body != id) {
                    ++wrong;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

TEST(SharedHttpClient, IsOneClientThatWorks) {
    FakeHttpServer server;
    server.routes().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("hello", "text/plain");
    });
    server.Start();

    // Comparing addresses shows that both calls hand out the very same object and not two equal
    // ones.
    EXPECT_EQ(&SharedHttpClient(), &SharedHttpClient());
    const Result<HttpResponse> response = SharedHttpClient().Get(server.BaseUrl() + "/hello");
    ASSERT_TRUE(response.ok()) << response.error().text();
    EXPECT_EQ(response->body, "hello");
}

// Requests that get no response: the error names the address without its query, and so never
// shows the API key.
TEST(HttpClientFailures, NameTheAddressButNeverTheQuery) {
    const std::string key = "SECRET-API-KEY-0123";
    const std::string query = "?APIKey=" + key + "&ServiceType=XML&SettlementDate=2021-03-01";

    testing::RefusingServer refusing;
    testing::SilentServer silent;
    FakeHttpServer looping;
    looping.routes().Get("/loop", [&](const httplib::Request&, httplib::Response& res) {
        // The redirect target carries the key as well, so an error that quoted the last address
        // followed would be caught too.
        res.set_redirect("/loop" + query, 302);
    });
    looping.Start();

    struct Case {
        const char* what;
        std::string base;
        std::string path;
    };
    const Case cases[] = {
        {"refused", refusing.BaseUrl(), "/BMRS/BOD/v1"},
        {"stalled", silent.BaseUrl(), "/BMRS/BOD/v1"},
        {"redirect loop", looping.BaseUrl(), "/loop"},
    };
    const std::unique_ptr<HttpClient> client = MakeHttpClient(testing::ShortLimits());
    for (const Case& c : cases) {
        const Result<HttpResponse> response = client->Get(c.base + c.path + query);
        ASSERT_FALSE(response.ok()) << c.what;
        const std::string& text = response.error().text();
        EXPECT_EQ(text.find(key), std::string::npos) << c.what << ": " << text;
        EXPECT_EQ(text.find('?'), std::string::npos) << c.what << ": " << text;
        EXPECT_EQ(text.rfind("Get \"" + c.base + c.path + "\": ", 0), 0u) << c.what << ": " << text;
    }
}

}  // namespace
}  // namespace tarnwick
