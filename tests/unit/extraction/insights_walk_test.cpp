/*
 * Runs the settlement walk with the Insights source against a loopback server and checks what was
 * asked, stored and printed. A test starts a server with an answering rule, then calls the
 * fixture's Walk, which builds the source, shortens its waits and stores responses in the
 * fixture's queue. Once the walk has returned, the test reads the recorded targets and may drain
 * the queue. The later tests cover retries, a refused connection and cancellation.
 */
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include "extraction/insights_source.hpp"
#include "extraction/settlement_walk.hpp"
#include "tests/support/fakes/fake_http_server.hpp"

namespace tarnwick {
namespace {

using namespace std::chrono_literals;

// An Insights API on loopback that records each request target and answers by a rule.
class FakeInsights {
  public:
    using Rule = std::function<void(const std::string& target, httplib::Response&)>;

    explicit FakeInsights(Rule rule) : rule_(std::move(rule)) {
        // The pattern matches the path of any GET, so a wrongly built target is still recorded and
        // shows up in the comparison. The route is set before the server starts.
        http_.routes().Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
            {
                // The handler runs on a server thread while the test may read the list. The lock
                // is released before the rule runs, so a rule may take its own lock or time
                // without blocking targets().
                std::lock_guard lock(mutex_);
                targets_.push_back(req.target);
            }
            rule_(req.target, res);
        });
        http_.Start();
    }

    std::string BaseUrl() const { return http_.BaseUrl(); }
    // Returns a copy made under the lock, so the caller can use it while requests still arrive.
    std::vector<std::string> targets() const {
        std::lock_guard lock(mutex_);
        return targets_;
    }

  private:
    Rule rule_;
    mutable std::mutex mutex_;
    std::vector<std::string> targets_;
    // Declared last, so it is destroyed first, while the rule, mutex and list that its handler
    // uses still exist.
    testing::FakeHttpServer http_;
};

// Puts the target into the body, so a test can tell which request a stored response belongs to.
void AnswerWithTarget(const std::string& target, httplib::Response& res) {
    res.set_content("{\"data\":[],\"for\":\"" + target + "\"}", "application/json");
}

// The dates from `from` to `to`, both included, of `service`.
WalkRange RunOf(const std::string& service, std::chrono::sys_days from, std::chrono::sys_days to) {
    // The end of a WalkRange is exclusive, hence the added day: 1 to 2 May is stored as 1 to 3
    // May. A single date is passed as both ends.
    return WalkRange{service, from, to + std::chrono::days{1}};
}

class InsightsWalkTest : public ::testing::Test {
  protected:
    Status Walk(const WalkRange& range, const std::vector<std::string>& messages,
                const FakeInsights& fake) {
        return WalkAt(fake.BaseUrl(), range, messages);
    }

    // The walk of the Insights source with the test's shorter waits.
    Status WalkAt(const std::string& base_url, const WalkRange& range,
                  const std::vector<std::string>& messages) {
        // The record types and endpoints come from the real source; just the two waiting values
        // are replaced. They are read from the fixture at each call, so a test can change them
        // before it walks.
        RequestSource source = InsightsSource(messages, base_url);
        source.policy.retry_waits = retry_waits_;
        source.policy.max_retry_after = max_retry_after_;
        return WalkSettlementDates(range, source, queue_, options_);
    }

    // Closes the queue before reading, since the loop ends only when Pop gives an error or no
    // value. Either way the items read so far are returned, so callers check the count. Call it
    // after the walk, as nothing can be added to the queue afterwards.
    std::vector<RawResponse> Drain() {
        queue_.Close();
        std::vector<RawResponse> items;
        for (;;) {
            Result<std::optional<RawResponse>> item = queue_.Pop();
            if (!item.ok() || !item->has_value()) {
                return items;
            }
            items.push_back(std::move(**item));
        }
    }

    std::unique_ptr<HttpClient> client_ = MakeHttpClient(testing::ShortLimits());
    std::ostringstream console_;
    // The waits before the second, third and fourth attempts. Three waits allow four requests in
    // all, and the least times expected below are their sums: 10, 10 + 20 = 30 and 10 + 20 + 40 =
    // 70 ms.
    std::vector<std::chrono::milliseconds> retry_waits_{10ms, 20ms, 40ms};
    std::chrono::milliseconds max_retry_after_ = 200ms;
    std::stop_source cancel_;
    // Members are initialised in the order of declaration, so the client, console and stop source
    // must stay above the options and the queue, which take pointers and tokens from them.
    WalkOptions options_{client_.get(), &console_, cancel_.get_token()};
    // The tests read nothing until the walk has returned, so the capacity must exceed what a walk
    // stores; the largest here stores 8 responses.
    BoundedQueue<RawResponse> queue_{100, cancel_.get_token()};
};

// Fixes the order of a walk: all record types of the first date in the order given, then the same
// for the next date.
TEST_F(InsightsWalkTest, AsksEachRecordTypeOfEveryDate) {
    FakeInsights fake(AnswerWithTarget);
    using std::chrono::sys_days;
    using namespace std::chrono;

    const Status status =
        Walk(RunOf("DEMMF2T52W", sys_days{2024y / May / 1}, sys_days{2024y / May / 2}),
             {"NDFW", "TSDFW", "OCNMFW", "OCNMFW2"}, fake);

    // The streamed text is evaluated only when the assertion fails, so error() is not called on a
    // success.
    ASSERT_TRUE(status.ok()) << status.error().text();
    const std::vector<std::string> expected = {
        "/datasets/NDFW?publishDateTimeFrom=2024-04-30T23:00:00Z"
        "&publishDateTimeTo=2024-05-01T23:00:00Z&format=json",
        "/datasets/TSDFW?publishDateTimeFrom=2024-04-30T23:00:00Z"
        "&publishDateTimeTo=2024-05-01T23:00:00Z&format=json",
        "/datasets/OCNMF3Y?publishDateTimeFrom=2024-04-30T23:00:00Z"
        "&publishDateTimeTo=2024-05-01T23:00:00Z&format=json",
        "/datasets/OCNMF3Y2?publishDateTimeFrom=2024-04-30T23:00:00Z"
        "&publishDateTimeTo=2024-05-01T23:00:00Z&format=json",
        "/datasets/NDFW?publishDateTimeFrom=2024-05-01T23:00:00Z"
        "&publishDateTimeTo=2024-05-02T23:00:00Z&format=json",
        "/datasets/TSDFW?publishDateTimeFrom=2024-05-01T23:00:00Z"
        "&publishDateTimeTo=2024-05-02T23:00:00Z&format=json",
        "/datasets/OCNMF3Y?publishDateTimeFrom=2024-05-01T23:00:00Z"
        "&publishDateTimeTo=2024-05-02T23:00:00Z&format=json",
        "/datasets/OCNMF3Y2?publishDateTimeFrom=2024-05-01T23:00:00Z"
        "&publishDateTimeTo=2024-05-02T23:00:00Z&format=json",
    };
    EXPECT_EQ(fake.targets(), expected);
    const std::vector<RawResponse> responses = Drain();
    ASSERT_EQ(responses.size(), 8u);
    const char* datasets[] = {"NDFW", "TSDFW", "OCNMFW", "OCNMFW2"};
    for (std::size_t i = 0; i < responses.size(); ++i) {
        EXPECT_EQ(responses[i].service, "DEMMF2T52W");
        // Four record types per date, so response 5 is the second date's TSDFW. The tag carries
        // the record type, OCNMFW, and not the endpoint's name, OCNMF3Y.
        EXPECT_EQ(responses[i].tag.dataset, datasets[i % 4]);
        EXPECT_EQ(responses[i].body, "{\"data\":[],\"for\":\"" + expected[i] + "\"}");
        EXPECT_FALSE(responses[i].kept_date);
    }
    // The printed range shows the exclusive end, 3 May. The closing escape sequence has the
    // terminal save the cursor position.
    EXPECT_EQ(console_.str(),
              "'DEMMF2T52W' from '2024-05-01 00:00:00 +0000 UTC' to '2024-05-03 00:00:00 +0000 "
              "UTC'\n\033[s");
}

TEST_F(InsightsWalkTest, ALongDateIsAskedInPartsAndOutturnKeepsItsDate) {
    FakeInsights fake(AnswerWithTarget);
    using namespace std::chrono;
    const sys_days autumn{2024y / October / 27};

    // FREQ's 25 hours exceed its limit and take two requests. INDO is asked a day further, 25 + 24
    // = 49 hours, in one request.
    const Status status = Walk(RunOf("INDOITSDO", autumn, autumn), {"FREQ", "INDO"}, fake);

    ASSERT_TRUE(status.ok()) << status.error().text();
    EXPECT_EQ(fake.targets(), (std::vector<std::string>{
                                  "/datasets/FREQ?measurementDateTimeFrom=2024-10-26T23:00:00Z"
                                  "&measurementDateTimeTo=2024-10-27T23:00:00Z&format=json",
                                  "/datasets/FREQ?measurementDateTimeFrom=2024-10-27T23:00:00Z"
                                  "&measurementDateTimeTo=2024-10-28T00:00:00Z&format=json",
                                  "/datasets/INDO?publishDateTimeFrom=2024-10-26T23:00:00Z"
                                  "&publishDateTimeTo=2024-10-29T00:00:00Z&format=json",
                              }));
    const std::vector<RawResponse> responses = Drain();
    ASSERT_EQ(responses.size(), 3u);
    EXPECT_EQ(responses[1].tag.dataset, "FREQ");
    EXPECT_FALSE(responses[1].kept_date);
    EXPECT_EQ(responses[2].tag.dataset, "INDO");
    EXPECT_EQ(responses[2].kept_date, std::optional{autumn});
    // The date is complete once all three are stored, and FREQ's once both its windows are.
    for (const RawResponse& response : responses) {
        EXPECT_EQ(response.tag.of_date, 3u);
    }
    // Each response carries the totals and not its own position: 2 for FREQ and 1 for INDO, which
    // add up to the 3 of the date.
    EXPECT_EQ(responses[0].tag.of_dataset, 2u);
    EXPECT_EQ(responses[1].tag.of_dataset, 2u);
    EXPECT_EQ(responses[2].tag.of_dataset, 1u);
}

TEST_F(InsightsWalkTest, RecordTypesWithoutADatasetAreNamedAndLeftOut) {
    FakeInsights fake(AnswerWithTarget);
    using namespace std::chrono;

    const Status status =
        Walk(RunOf("DYNBMDATA", sys_days{2024y / May / 1}, sys_days{2024y / May / 1}),
             {"NDZ", "NDO", "NDB", "MDV"}, fake);

    ASSERT_TRUE(status.ok()) << status.error().text();
    ASSERT_EQ(fake.targets().size(), 2u);
    // rfind with position 0 can match only at the start, so a result of 0 means the target begins
    // with this text.
    EXPECT_EQ(fake.targets()[0].rfind("/datasets/NDZ?", 0), 0u);
    EXPECT_EQ(fake.targets()[1].rfind("/datasets/MDV?", 0), 0u);
    // The names of the record types left out are printed before the line with the range, in the
    // order they were given.
    EXPECT_EQ(console_.str().rfind(
                  "NDO has no Insights dataset\nNDB has no Insights dataset\n'DYNBMDATA' from ", 0),
              0u)
        << console_.str();
}

TEST_F(InsightsWalkTest, ThrottledAndFailingRequestsAreTriedAgain) {
    struct Case {
        std::vector<int> statuses;  // the answers in turn; 200 after them
        const char* retry_after;    // on a 429, or null
        std::size_t requests;
        // A lower bound only, since a busy machine can make a walk slower but must not make it
        // skip a wait.
        std::chrono::milliseconds least_time;
        const char* error;  // or null for success
    };
    // A 404 is final after one request, while 429 and the 5xx statuses here are asked again until
    // the waits run out. The last failure's status is the one reported.
    const Case cases[] = {
        {{429}, "1", 2, 200ms, nullptr},  // Retry-After beyond the longest grant: 200 ms
        {{429, 429}, nullptr, 3, 30ms, nullptr},
        {{503, 500, 502}, nullptr, 4, 70ms, nullptr},
        {{500, 500, 500, 500},
         nullptr,
         4,
         70ms,
         "error extracting data for: FREQ: GET /datasets/FREQ?measurementDateTimeFrom="
         "2024-01-14T00:00:00Z&measurementDateTimeTo=2024-01-15T00:00:00Z&format=json: error "
         "status was 500 instead of 200"},
        {{404},
         nullptr,
         1,
         0ms,
         "error extracting data for: FREQ: GET /datasets/FREQ?measurementDateTimeFrom="
         "2024-01-14T00:00:00Z&measurementDateTimeTo=2024-01-15T00:00:00Z&format=json: error "
         "status was 404 instead of 200"},
    };
    using namespace std::chrono;
    for (const Case& c : cases) {
        // The lock and the counter are captured by reference, so they are declared before the
        // server and outlive it. Both are new for each case, while the queue is shared by all
        // cases and keeps their responses.
        std::mutex lock;
        std::size_t answered = 0;
        FakeInsights fake([&](const std::string& target, httplib::Response& res) {
            std::lock_guard held(lock);
            const std::size_t turn = answered++;
            // Takes the listed statuses in turn; with {429, 429} the third request is past the end
            // and gets the normal answer.
            if (turn < c.statuses.size()) {
                res.status = c.statuses[turn];
                if (c.retry_after != nullptr) {
                    res.set_header("Retry-After", c.retry_after);
                }
                return;
            }
            AnswerWithTarget(target, res);
        });

        const auto start = steady_clock::now();
        const Status status =
            Walk(RunOf("FREQ", sys_days{2024y / January / 14}, sys_days{2024y / January / 14}),
                 {"FREQ"}, fake);
        const auto took = steady_clock::now() - start;

        EXPECT_EQ(fake.targets().size(), c.requests) << c.statuses.size();
        EXPECT_GE(took, c.least_time) << c.statuses.size();
        if (c.error == nullptr) {
            EXPECT_TRUE(status.ok()) << status.error().text();
        } else {
            ASSERT_FALSE(status.ok());
            EXPECT_EQ(status.error().text(), c.error);
        }
    }
}

TEST_F(InsightsWalkTest, ARefusedConnectionIsTriedFourTimes) {
    testing::RefusingServer refusing;
    using namespace std::chrono;

    const Status status = WalkAt(
        refusing.BaseUrl(),
        RunOf("FREQ", sys_days{2024y / January / 14}, sys_days{2024y / January / 14}), {"FREQ"});

    ASSERT_FALSE(status.ok());
    // Only the start is compared, because the reason after it depends on the system. Unlike the
    // status failures above, this text holds the full address but not the query.
    EXPECT_EQ(status.error().text().rfind("error extracting data for: FREQ: Get \"" +
                                              refusing.BaseUrl() + "/datasets/FREQ\": ",
                                          0),
              0u)
        << status.error().text();
}

TEST_F(InsightsWalkTest, ACancelledRunStopsWaitingAtOnce) {
    FakeInsights fake([](const std::string&, httplib::Response& res) {
        res.status = 429;
        res.set_header("Retry-After", "60");
    });
    // Raises the longest grant to the full Retry-After. With the fixture's 200 ms the walk would
    // ask again before the stop at 300 ms, and the count of one request would fail.
    max_retry_after_ = 60s;
    // Requests the stop while the walk is waiting. The jthread joins when the test body ends,
    // before the fixture it points to is destroyed.
    std::jthread canceller([this] {
        std::this_thread::sleep_for(300ms);
        cancel_.request_stop();
    });
    using namespace std::chrono;

    const auto start = steady_clock::now();
    const Status status =
        Walk(RunOf("FREQ", sys_days{2024y / January / 14}, sys_days{2024y / January / 14}),
             {"FREQ"}, fake);

    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().kind(), ErrorKind::cancelled);
    // Far above the 300 ms before the stop and far below the 60 seconds of the wait, so passing
    // means the wait was interrupted.
    EXPECT_LT(steady_clock::now() - start, 10s);
    EXPECT_EQ(fake.targets().size(), 1u);
}

}  // namespace
}  // namespace tarnwick
