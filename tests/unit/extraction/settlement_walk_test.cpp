/*
 * Walks settlement dates against a fake BMRS server and checks the requests that arrive, the
 * responses queued, the returned status and the console text. A test builds a LegacyRun; WalkBmrs
 * makes a request source from it and hands that to WalkSettlementDates, which fills the queue
 * while the fake records each call. Drain closes the queue, so it comes after the walk has
 * returned. The test about the API key does without the fixture, because it needs servers that
 * fail in different ways.
 */
#include "extraction/settlement_walk.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <stop_token>
#include <thread>

#include "extraction/bmrs_source.hpp"
#include "tests/support/fakes/fake_bmrs_api.hpp"
#include "tests/support/fakes/fake_http_server.hpp"

namespace tarnwick {
namespace {

using namespace std::chrono_literals;
using testing::BmrsAnswer;
using testing::BmrsCall;
using testing::FakeBmrsApi;

// Room for every response of a walk, so that no test blocks on a full queue.
constexpr std::size_t kRoomForAll = 1000;

// The walk writes this ANSI sequence, which saves the cursor position, straight after its header
// line. The tests expect it even when the walk fails or has no date to ask for.
constexpr const char* kSaveCursor = "\033[s";

std::chrono::sys_seconds Midnight(int year, unsigned month, unsigned day) {
    return std::chrono::sys_days{std::chrono::year{year} / month / day};
}

// One walk of the legacy source: what is asked for, from `start` up to the exclusive `end`.
struct LegacyRun {
    BmrsQuery query;
    std::chrono::sys_seconds start{};
    std::chrono::sys_seconds end{};
};

// Leaves is_date_time_range_based at its default, which makes the source ask once for each
// settlement period.
LegacyRun PerPeriodRun(std::chrono::sys_seconds start, std::chrono::sys_seconds end) {
    LegacyRun run;
    run.query.service_name = "BOD";
    run.query.api_key = "the-key";
    run.start = start;
    run.end = end;
    return run;
}

// Starts from the per-period run to share its key and dates, then switches the query to ranges.
// `names` gives the query parameters that carry the two ends of a range, so a test can choose
// them.
LegacyRun DateTimeRangeRun(std::chrono::sys_seconds start, std::chrono::sys_seconds end,
                           RangeQueryParams names) {
    LegacyRun run = PerPeriodRun(start, end);
    run.query.service_name = "B1610";
    run.query.is_date_time_range_based = true;
    run.query.range_query_params = std::move(names);
    return run;
}

// Takes bare dates because the runs here start and end at midnight. `to` is the exclusive end as
// it was given, so a walk of 1 and 2 March prints 3 March.
std::string Header(const std::string& service, const std::string& from, const std::string& to) {
    return "'" + service + "' from '" + from + " 00:00:00 +0000 UTC' to '" + to +
           " 00:00:00 +0000 UTC'\n";
}

// The walk of the legacy source over the dates of `run`, with no pause unless one is given.
Status WalkBmrs(const LegacyRun& run, BoundedQueue<RawResponse>& queue, const std::string& base_url,
                const WalkOptions& options, std::chrono::milliseconds pause = 0ms) {
    // A copy, so that the const run stays as it is while the address of the test's own server is
    // filled in.
    BmrsQuery query = run.query;
    query.base_url = base_url;
    // The pause between requests is a property of the source, whereas the stop token reaches the
    // walk through the options.
    const RequestSource source = BmrsSource(query, pause);
    return WalkSettlementDates({run.query.service_name, run.start, run.end}, source, queue,
                               options);
}

// Takes out what the walk left behind. An error from Pop ends the loop just as the end of the
// queue does and gives back the items read so far, so callers compare the size with the number
// they expect.
std::vector<RawResponse> Drain(BoundedQueue<RawResponse>& queue) {
    // Closing comes first: Pop still hands out what is queued, then reports the end with an empty
    // optional instead of an item.
    queue.Close();
    std::vector<RawResponse> items;
    for (;;) {
        Result<std::optional<RawResponse>> item = queue.Pop();
        if (!item.ok() || !item->has_value()) {
            return items;
        }
        // The first star opens the Result and the second the optional; both were checked just
        // above.
        items.push_back(std::move(**item));
    }
}

// A fake BMRS API, a walk pointed at it without pauses, and the walk's console output.
class SettlementWalkTest : public ::testing::Test {
  protected:
    // options_ keeps plain pointers to the client and the console, which the fixture owns for as
    // long as the test runs. The stop token stays at its default unless a test sets one.
    SettlementWalkTest() {
        options_.client = client_.get();
        options_.progress = &console_;
    }

    Status Walk(const LegacyRun& run, std::chrono::milliseconds pause = 0ms) {
        return WalkBmrs(run, queue_, bmrs_.BaseUrl(), options_, pause);
    }

    FakeBmrsApi bmrs_{FakeBmrsApi::Echo, 0};
    std::unique_ptr<HttpClient> client_ = MakeHttpClient(testing::ShortLimits());
    std::ostringstream console_;
    WalkOptions options_;
    std::stop_source cancel_;
    // Must stay below cancel_, since members are initialised in the order of declaration and the
    // queue takes its token from there.
    BoundedQueue<RawResponse> queue_{kRoomForAll, cancel_.get_token()};
};

TEST_F(SettlementWalkTest, PerPeriodServiceAsksForFiftyPeriodsOfEveryDateInOrder) {
    const Status status = Walk(PerPeriodRun(Midnight(2021, 3, 1), Midnight(2021, 3, 3)));

    ASSERT_TRUE(status.ok()) << status.error().text();
    const std::vector<RawResponse> responses = Drain(queue_);
    ASSERT_EQ(responses.size(), 100u);
    const std::vector<BmrsCall> requests = bmrs_.Calls();
    ASSERT_EQ(requests.size(), 100u);
    // The first 50 requests belong to 1 March. Request 50 gives 50 % 50 + 1 = 1, so the periods
    // start again at 1 with 2 March.
    for (std::size_t i = 0; i < 100; ++i) {
        const std::string date = i < 50 ? "2021-03-01" : "2021-03-02";
        const std::string period = std::to_string(i % 50 + 1);
        EXPECT_EQ(requests[i].service, "BOD");
        EXPECT_EQ(requests[i].query,
                  (std::map<std::string, std::string>{{"APIKey", "the-key"},
                                                      {"ServiceType", "XML"},
                                                      {"SettlementDate", date},
                                                      {"SettlementPeriod", period}}))
            << "request " << i;
        EXPECT_EQ(responses[i].service, "BOD");
        // The fake echoes the service and the sorted query parameters, so comparing bodies by
        // index shows that responses are queued in the order of the requests.
        EXPECT_EQ(responses[i].body, "BOD|APIKey=the-key|ServiceType=XML|SettlementDate=" + date +
                                         "|SettlementPeriod=" + period);
    }
    EXPECT_EQ(console_.str(), Header("BOD", "2021-03-01", "2021-03-03") + kSaveCursor);
}

TEST_F(SettlementWalkTest, AFailureEndsTheWalkAndKeepsWhatWasQueued) {
    // One period in the middle of the second date fails; the other calls are still echoed.
    bmrs_.SetAnswerRule([](const BmrsCall& call) {
        const bool failing = call.query.at("SettlementDate") == "2021-03-02" &&
                             call.query.at("SettlementPeriod") == "17";
        return failing ? BmrsAnswer::WithStatus(500) : FakeBmrsApi::Echo(call);
    });

    const Status status = Walk(PerPeriodRun(Midnight(2021, 3, 1), Midnight(2021, 3, 3)));

    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().text(),
              "error extracting data for: BOD: error status was 500 instead of 200");
    // 50 requests for 1 March and 17 for 2 March make 67. The failing one is the last sent and has
    // no response to queue, which leaves 66.
    EXPECT_EQ(bmrs_.Calls().size(), 67u);
    EXPECT_EQ(Drain(queue_).size(), 66u);
    EXPECT_EQ(console_.str(), Header("BOD", "2021-03-01", "2021-03-03") + kSaveCursor);
}

TEST_F(SettlementWalkTest, DateTimeRangeServiceAsksOnceForEachDateFromMidnightToMidnight) {
    // The end is exclusive, so this run holds the single date 1 March, and its request ends at the
    // midnight that begins 2 March.
    const Status status = Walk(DateTimeRangeRun(Midnight(2021, 3, 1), Midnight(2021, 3, 2),
                                                {"FromDateTime", "ToDateTime"}));

    ASSERT_TRUE(status.ok()) << status.error().text();
    const std::vector<BmrsCall> requests = bmrs_.Calls();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].service, "B1610");
    EXPECT_EQ(requests[0].query,
              (std::map<std::string, std::string>{{"APIKey", "the-key"},
                                                  {"ServiceType", "XML"},
                                                  {"FromDateTime", "2021-03-01 00:00:00"},
                                                  {"ToDateTime", "2021-03-02 00:00:00"}}));
    // The blank inside each value travels as %20.
    EXPECT_NE(requests[0].target.find("FromDateTime=2021-03-01%2000:00:00"), std::string::npos)
        << requests[0].target;
    EXPECT_NE(requests[0].target.find("ToDateTime=2021-03-02%2000:00:00"), std::string::npos)
        << requests[0].target;
    EXPECT_EQ(Drain(queue_).size(), 1u);
    EXPECT_EQ(console_.str(), Header("B1610", "2021-03-01", "2021-03-02") + kSaveCursor);
}

TEST_F(SettlementWalkTest, ThreeDatesChainTheirRanges) {
    const Status status = Walk(DateTimeRangeRun(Midnight(2021, 2, 27), Midnight(2021, 3, 2),
                                                {"FromSettlementDate", "ToSettlementDate"}));

    ASSERT_TRUE(status.ok()) << status.error().text();
    const std::vector<BmrsCall> requests = bmrs_.Calls();
    ASSERT_EQ(requests.size(), 3u);
    // Four days bound three ranges: request i runs from days[i] to days[i + 1], so each range
    // starts where the one before it ended. The dates cross the end of February to show that the
    // next day is taken from the calendar.
    const char* const days[] = {"2021-02-27", "2021-02-28", "2021-03-01", "2021-03-02"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(requests[i].query.at("FromSettlementDate"), std::string{days[i]} + " 00:00:00");
        EXPECT_EQ(requests[i].query.at("ToSettlementDate"), std::string{days[i + 1]} + " 00:00:00");
    }
    EXPECT_EQ(Drain(queue_).size(), 3u);
    EXPECT_EQ(console_.str(), Header("B1610", "2021-02-27", "2021-03-02") + kSaveCursor);
}

TEST_F(SettlementWalkTest, FromAfterToWalksNothing) {
    // A start after the end is an empty walk and not an error. The header still shows both dates
    // as given.
    const Status status = Walk(PerPeriodRun(Midnight(2021, 3, 5), Midnight(2021, 3, 2)));

    ASSERT_TRUE(status.ok()) << status.error().text();
    EXPECT_TRUE(bmrs_.Calls().empty());
    EXPECT_TRUE(Drain(queue_).empty());
    EXPECT_EQ(console_.str(), Header("BOD", "2021-03-05", "2021-03-02") + kSaveCursor);
}

TEST_F(SettlementWalkTest, ACancelledRunStopsAtTheFirstResponse) {
    // This stops the queue's token, not the one in options_. The walk therefore sends its first
    // request and learns of the cancellation when it hands over the response.
    cancel_.request_stop();

    const Status status = Walk(PerPeriodRun(Midnight(2021, 3, 1), Midnight(2021, 3, 3)));

    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().kind(), ErrorKind::cancelled);
    EXPECT_EQ(bmrs_.Calls().size(), 1u);
}

// The run's stop signal cuts the one-second pause short and sends no further request.
TEST_F(SettlementWalkTest, AStopEndsThePauseAndTheWalk) {
    std::stop_source stop;
    options_.stop = stop.get_token();
    // Declared after `stop`, so it is joined before the source it refers to is destroyed.
    std::jthread stopper([&] {
        std::this_thread::sleep_for(300ms);
        stop.request_stop();
    });

    // The pause given here is ten minutes, so the walk can return soon after 300 ms only if the
    // stop interrupts the wait.
    const Status status =
        Walk(PerPeriodRun(Midnight(2021, 3, 1), Midnight(2021, 3, 3)), std::chrono::minutes(10));

    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().kind(), ErrorKind::cancelled) << status.error().text();
    EXPECT_EQ(bmrs_.Calls().size(), 1u);
}

TEST_F(SettlementWalkTest, PausesAfterEverySuccessfulRequest) {
    const Status status = Walk(PerPeriodRun(Midnight(2021, 3, 1), Midnight(2021, 3, 2)), 150ms);

    ASSERT_TRUE(status.ok()) << status.error().text();
    const std::vector<BmrsCall> requests = bmrs_.Calls();
    ASSERT_EQ(requests.size(), 50u);
    // Starts at 1 because each arrival is compared with the one before it: 50 requests give 49
    // gaps. The time taken to answer adds to a gap, so 150 ms is a lower bound.
    for (std::size_t i = 1; i < requests.size(); ++i) {
        EXPECT_GE(requests[i].arrival - requests[i - 1].arrival, 150ms) << "before request " << i;
    }
}

// Whatever way a request fails, the walk's error names the service and the address, never the key.
TEST(SettlementWalkFailures, NeverShowTheApiKey) {
    const std::string key = "SECRET-API-KEY-0123";
    testing::RefusingServer refusing;
    testing::SilentServer silent;
    testing::FakeHttpServer looping;
    // Redirects to its own address with the key in the target, so a message that quoted the
    // redirect would show the key.
    looping.routes().Get("/BMRS/BOD/v1", [](const httplib::Request& req, httplib::Response& res) {
        res.set_redirect("/BMRS/BOD/v1?APIKey=" + req.get_param_value("APIKey"), 302);
    });
    looping.Start();

    const std::unique_ptr<HttpClient> client = MakeHttpClient(testing::ShortLimits());
    std::ostringstream console;
    std::stop_source cancel;
    for (const std::string& base : {refusing.BaseUrl(), silent.BaseUrl(), looping.BaseUrl()}) {
        // A new queue for each server keeps the cases apart, while the console is shared and
        // searched once after the loop.
        BoundedQueue<RawResponse> queue{kRoomForAll, cancel.get_token()};
        LegacyRun run = PerPeriodRun(Midnight(2021, 3, 1), Midnight(2021, 3, 2));
        run.query.api_key = key;

        const Status status = WalkBmrs(run, queue, base, {client.get(), &console, {}});

        ASSERT_FALSE(status.ok()) << base;
        // rfind with position 0 can match only at the start, so this is a prefix check. The quoted
        // address ends before the query, which is where the key travels.
        EXPECT_EQ(status.error().text().rfind(
                      "error extracting data for: BOD: Get \"" + base + "/BMRS/BOD/v1\": ", 0),
                  0u)
            << status.error().text();
        EXPECT_EQ(status.error().text().find(key), std::string::npos) << status.error().text();
    }
    EXPECT_EQ(console.str().find(key), std::string::npos);
}

}  // namespace
}  // namespace tarnwick
