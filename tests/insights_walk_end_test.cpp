// How an Insights data run of the built program ends when a request is held: the database fails
// while the next request stalls or drips, and log lines during the walk never land inside the
// progress line. The program runs on a pseudo-terminal against a real database.

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "tests/insights_run_fixture.hpp"
#include "tests/pty_process.hpp"
#include "tests/support/fakes/fake_insights_api.hpp"

namespace tarnwick::testing {
namespace {

using namespace std::chrono_literals;

// The real FREQ answer of 14 October 2026: eight readings.
const char kFreqSample[] = "datasets-FREQ-2026-10-14T19-54.json";

// An Insights API on the loopback port of test builds whose first answer is whole and every
// later one is held: its head goes out, then its body stalls or drips one byte every half second
// until the fake ends. `on_first` runs before the first answer leaves.
class HeldInsightsApi {
  public:
    enum class Hold { stall, drip };

    HeldInsightsApi(Hold hold, std::function<void()> on_first) : hold_(hold) {
        server_.Get(R"(/.*)", [this, on_first](const httplib::Request&, httplib::Response& res) {
            if (answered_++ == 0) {
                on_first();
                res.set_content(InsightsSample(kFreqSample), "application/json");
                return;
            }
            // Announced as 16 MiB: within what any build reads, so the body is waited for.
            res.set_content_provider(std::size_t{1} << 24, "application/json",
                                     [this](std::size_t, std::size_t, httplib::DataSink& sink) {
                                         if (hold_ == Hold::stall) {
                                             WaitForEnd(5min);
                                             return false;
                                         }
                                         return !WaitForEnd(500ms) && sink.write(" ", 1);
                                     });
        });
        if (!server_.bind_to_port("127.0.0.1", kInsightsApiPort)) {
            throw std::runtime_error("the Insights port cannot be taken");
        }
        listener_ = std::thread([this] { server_.listen_after_bind(); });
        for (int tries = 0; tries < 500 && !server_.is_running(); ++tries) {
            std::this_thread::sleep_for(2ms);
        }
    }

    ~HeldInsightsApi() {
        {
            std::lock_guard guard(lock_);
            ended_ = true;
        }
        ending_.notify_all();
        server_.stop();
        listener_.join();
    }

    HeldInsightsApi(const HeldInsightsApi&) = delete;
    HeldInsightsApi& operator=(const HeldInsightsApi&) = delete;

  private:
    // True when the fake has ended.
    bool WaitForEnd(std::chrono::milliseconds pause) {
        std::unique_lock held(lock_);
        return ending_.wait_for(held, pause, [this] { return ended_; });
    }

    Hold hold_;
    std::atomic<int> answered_ = 0;
    std::mutex lock_;
    std::condition_variable ending_;
    bool ended_ = false;
    httplib::Server server_;
    std::thread listener_;
};

class InsightsWalkEnd : public InsightsRunFixture {
  protected:
    DataRunOutcome RunFreq(const std::string& from, const std::string& to,
                           std::chrono::milliseconds limit) {
        return RunInsights("FREQ", from, to, limit);
    }

    // From now on every insert into "FREQ" fails in the server.
    void BreakFreqInserts() {
        database_->Query(
            "CREATE FUNCTION refuse_freq() RETURNS trigger LANGUAGE plpgsql AS "
            "$$BEGIN RAISE EXCEPTION 'the test refuses FREQ rows'; END$$");
        database_->Query(
            "CREATE TRIGGER refuse_freq BEFORE INSERT ON \"FREQ\" "
            "FOR EACH ROW EXECUTE FUNCTION refuse_freq()");
    }
};

// The tables exist once the first request is made; its answer then meets a database that refuses
// it, while the walk is already in the next request, which the server holds.
class HeldRequest : public InsightsWalkEnd,
                    public ::testing::WithParamInterface<HeldInsightsApi::Hold> {};

TEST_P(HeldRequest, AFailedSaveEndsTheRun) {
    HeldInsightsApi insights(GetParam(), [this] { BreakFreqInserts(); });

    // A held transfer is given up only after a minute without data, and a dripping one never;
    // the limit is a hang guard.
    DataRunOutcome run = RunFreq("2026-10-14", "2026-10-16", 20s);

    ASSERT_EQ(run.status, 1) << "ended in time with status 1:\n" << run.console << run.errors;
    EXPECT_TRUE(Contains(run.errors, " error loading data to DB: ")) << run.errors;
    EXPECT_TRUE(Contains(run.errors, "the test refuses FREQ rows")) << run.errors;
    EXPECT_FALSE(Contains(run.errors, "trying again")) << run.errors;
    EXPECT_TRUE(std::regex_search(run.console, std::regex("\x1b\\[K0\\.0%, 0 rows, 0 rows/s\r\n")))
        << "the progress line ends with what was stored, nothing:\n"
        << run.console;
    EXPECT_EQ(database_->Scalar("SELECT count(*) FROM \"FREQ\""), "0");
}

INSTANTIATE_TEST_SUITE_P(InsightsWalkEnd, HeldRequest,
                         ::testing::Values(HeldInsightsApi::Hold::stall,
                                           HeldInsightsApi::Hold::drip),
                         [](const auto& info) {
                             return info.param == HeldInsightsApi::Hold::stall ? "Stalled"
                                                                               : "Dripping";
                         });

// The first date is answered; the second is refused: tried again, with each try logged, or not.
struct RefusedDate {
    const char* name;
    int status;
    const char* logged;  // a part of the log that the refusal leaves
};

void PrintTo(const RefusedDate& refused, std::ostream* out) {
    *out << refused.name;
}

class LogDuringTheWalk : public InsightsWalkEnd,
                         public ::testing::WithParamInterface<RefusedDate> {};

TEST_P(LogDuringTheWalk, StartsOnALineOfItsOwn) {
    const int refusal = GetParam().status;
    FakeInsightsApi insights([refusal](const InsightsCall& call) {
        if (Contains(call.target, "measurementDateTimeFrom=2026-10-13T23:00:00Z")) {
            return InsightsAnswer{200, InsightsSample(kFreqSample), {}};
        }
        return InsightsAnswer{refusal, "{}", {}};
    });

    DataRunOutcome run = RunFreq("2026-10-14", "2026-10-15", 30s);

    ASSERT_EQ(run.status, 1) << run.console << run.errors;
    EXPECT_TRUE(Contains(run.errors, GetParam().logged)) << run.errors;
    EXPECT_TRUE(Contains(run.errors, " error extracting data from ELEXON: ")) << run.errors;
    const std::size_t last_share = run.console.rfind("50.0%");
    ASSERT_NE(last_share, std::string::npos) << run.console;
    EXPECT_TRUE(
        std::regex_match(run.console.substr(last_share), std::regex("50\\.0%[^\r\n\x1b%]*\r\n")))
        << "the progress line is ended before the first log line:\n"
        << run.console;
}

INSTANTIATE_TEST_SUITE_P(
    InsightsWalkEnd, LogDuringTheWalk,
    ::testing::Values(RefusedDate{"Retried", 503,
                                  "error status was 503 instead of 200; trying again in 1 s"},
                      RefusedDate{"NotRetried", 404, "error status was 404 instead of 200\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The second of three dates is throttled once: the retry line stays where it was written, and
// the progress line goes on under it instead of going back over it.
TEST_F(InsightsWalkEnd, TheProgressLineGoesOnUnderARetryLine) {
    std::atomic<int> second_date_asked = 0;
    FakeInsightsApi insights([&second_date_asked](const InsightsCall& call) {
        if (Contains(call.target, "measurementDateTimeFrom=2026-10-14T23:00:00Z") &&
            second_date_asked++ == 0) {
            // Late enough for the first date to be stored and drawn before the retry line.
            std::this_thread::sleep_for(std::chrono::milliseconds{500});
            return InsightsAnswer{503, "{}", {}};
        }
        return InsightsAnswer{200, InsightsSample(kFreqSample), {}};
    });

    DataRunOutcome run = RunFreq("2026-10-14", "2026-10-16", 30s);

    ASSERT_EQ(run.status, 0) << run.console << run.errors;
    EXPECT_TRUE(Contains(run.errors, "error status was 503 instead of 200; trying again in 1 s"))
        << run.errors;
    // Each share is followed by the rows stored so far, their rate and the time left.
    EXPECT_TRUE(std::regex_search(
        run.console,
        std::regex("\x1b\\[s\x1b\\[u\x1b\\[K33\\.3%[^\r\x1b]*\r\n\x1b\\[s\x1b\\[K66\\.7%"
                   "[^\r\x1b]*(\x1b\\[u\x1b\\[K100\\.0%[^\r\x1b]*)+\r\n")))
        << run.console;
}

}  // namespace
}  // namespace tarnwick::testing
