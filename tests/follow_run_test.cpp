// `follow` through the built program: it runs on a pseudo-terminal with --no-password-prompt and
// --poll 1, against a fake Insights API that publishes FREQ readings (followed by event time) and
// system warnings (followed by publication time) as the test adds them, for the legacy tables and
// through their streams for the native ones, and the system prices of settlement dates (followed
// by date), and a database of the test's own on the server the PG* variables name.

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "model/time/great_britain_clock.hpp"
#include "tests/process_runner.hpp"
#include "tests/pty_process.hpp"
#include "tests/support/fakes/fake_insights_api.hpp"
#include "tests/support/fakes/fake_update_service.hpp"
#include "tests/support/fakes/insights_api_rules.hpp"
#include "tests/support/test_database.hpp"

namespace tarnwick::testing {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using Rows = std::vector<std::vector<std::string>>;

std::string ApiTime(sys_seconds time) {
    return fmt::format("{:%Y-%m-%dT%H:%M:%S}Z", time);
}

// The value of a query parameter of a request target.
std::string Param(const std::string& target, const std::string& name) {
    const std::size_t at = target.find(name + "=");
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t start = at + name.size() + 1;
    return target.substr(start, target.find('&', start) - start);
}

// What the fake API has published: readings by measurement time, warnings by publication time.
class Publications {
  public:
    void Reading(sys_seconds measured, double frequency) {
        std::lock_guard guard(lock_);
        readings_.push_back({measured, frequency});
        ++version_;
    }
    void Warning(sys_seconds published, const std::string& text) {
        std::lock_guard guard(lock_);
        warnings_.push_back({published, text});
        ++version_;
    }
    // The system prices of a settlement date ("2024-05-01"), as its latest settlement run left
    // them: one period, at `price`.
    void Prices(const std::string& date, double price) {
        std::lock_guard guard(lock_);
        prices_[date] = price;
    }
    // Answers that fail before the next good one: 429 with a Retry-After, or 503.
    void FailNext(std::vector<int> statuses) {
        std::lock_guard guard(lock_);
        failures_ = std::move(statuses);
    }
    int DatasetAsks(const std::string& path) const {
        std::lock_guard guard(lock_);
        return asks_.contains(path) ? asks_.at(path) : 0;
    }

    // Dataset requests are answered no earlier than `hold` from now.
    void Hold(milliseconds hold) { held_until_ = steady_clock::now() + hold; }
    // The dataset requests received, answered or not.
    int DatasetRequests() const { return dataset_requests_; }

    InsightsAnswer Answer(const InsightsCall& call) {
        if (call.path != "/datasets/metadata/latest") {
            ++dataset_requests_;
            std::this_thread::sleep_until(held_until_.load());
        }
        std::lock_guard guard(lock_);
        if (call.path == "/datasets/metadata/latest") {
            // Readings move every second; warnings when one is published.
            const std::string warned = ApiTime(sys_seconds{seconds{version_}});
            return {200,
                    R"({"data":[{"dataset":"FREQ","lastUpdated":")" +
                        ApiTime(floor<seconds>(system_clock::now())) +
                        R"("},{"dataset":"SYSWARN","lastUpdated":")" + warned + R"("}]})",
                    {}};
        }
        ++asks_[call.path];
        if (!failures_.empty()) {
            const int status = failures_.front();
            failures_.erase(failures_.begin());
            return {status, "{}", status == 429 ? "1" : ""};
        }
        // The native tables' streams answer the same items as a bare array.
        const bool stream = call.path.ends_with("/stream");
        const std::string path =
            stream ? call.path.substr(0, call.path.size() - std::string_view("/stream").size())
                   : call.path;
        std::string items;
        constexpr std::string_view kPrices = "/balancing/settlement/system-prices/";
        if (path.starts_with(kPrices)) {
            const std::string date = path.substr(kPrices.size());
            if (auto price = prices_.find(date); price != prices_.end()) {
                items = fmt::format(
                    R"({{"settlementDate":"{0}","settlementPeriod":1,"startTime":"{0}T00:00:00Z",)"
                    R"("createdDateTime":"{0}T00:20:00Z","systemSellPrice":{1},)"
                    R"("systemBuyPrice":{1},"bsadDefaulted":false,"netImbalanceVolume":-12.5}})",
                    date, price->second);
            }
        } else if (path == "/datasets/FREQ") {
            const std::string from = Param(call.target, "measurementDateTimeFrom");
            const std::string to = Param(call.target, "measurementDateTimeTo");
            for (const auto& [measured, frequency] : readings_) {
                if (ApiTime(measured) >= from && ApiTime(measured) < to) {
                    items += fmt::format(
                        R"({}{{"dataset":"FREQ","measurementTime":"{}","frequency":{}}})",
                        items.empty() ? "" : ",", ApiTime(measured), frequency);
                }
            }
        } else if (path == "/datasets/SYSWARN") {
            const std::string from = Param(call.target, "publishDateTimeFrom");
            const std::string to = Param(call.target, "publishDateTimeTo");
            for (const auto& [published, text] : warnings_) {
                if (ApiTime(published) >= from && ApiTime(published) <= to) {
                    items += fmt::format(
                        R"({}{{"dataset":"SYSWARN","publishTime":"{}","warningText":"{}"}})",
                        items.empty() ? "" : ",", ApiTime(published), text);
                }
            }
        } else {
            return {404, "{}", {}};
        }
        return {200, stream ? "[" + items + "]" : R"({"data":[)" + items + "]}", {}};
    }

  private:
    mutable std::mutex lock_;
    std::vector<std::pair<sys_seconds, double>> readings_;
    std::vector<std::pair<sys_seconds, std::string>> warnings_;
    std::map<std::string, double> prices_;
    std::vector<int> failures_;
    std::map<std::string, int> asks_;
    long version_ = 1;
    std::atomic<steady_clock::time_point> held_until_ = steady_clock::time_point{};
    std::atomic<int> dataset_requests_ = 0;
};

class FollowRun : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        api_ = std::make_unique<FakeInsightsApi>(
            rules_.Checked([this](const InsightsCall& call) { return published_.Answer(call); }));
    }

    std::vector<std::string> DatabaseOptions() const {
        return {"-w",          "-N", database_->name(), "-H", server_->host, "-U",
                server_->user, "-P", server_->port};
    }

    std::unique_ptr<PtyProcess> StartFollow(const std::string& tables = "legacy",
                                            const std::string& services = "FREQ,SYSWARN") {
        return std::make_unique<PtyProcess>(
            TarnwickProgram(),
            std::vector<std::string>{"follow", "--source", "insights", "--tables", tables, "-s",
                                     services, "-w", "--poll", "1", "-N", database_->name(), "-H",
                                     server_->host, "-U", server_->user, "-P", server_->port},
            PtyProcess::Options{true, {"PGPASSWORD=" + server_->password}});
    }

    // Waits (reading the program's outputs meanwhile) until `done`; false after 30 s.
    bool WaitUntil(PtyProcess& program, const std::function<bool()>& done) {
        for (const steady_clock::time_point end = steady_clock::now() + 30s;
             steady_clock::now() < end; std::this_thread::sleep_for(200ms)) {
            program.Console().Output();
            program.StandardError();
            if (done()) {
                return true;
            }
        }
        return false;
    }

    // The rows of a table ("insights.freq" in its schema), "none" before the program has made
    // it.
    std::string Count(const std::string& table) {
        const std::size_t dot = table.find('.');
        const std::string name = dot == std::string::npos
                                     ? "\"" + table + "\""
                                     : table.substr(0, dot) + ".\"" + table.substr(dot + 1) + "\"";
        if (database_->Scalar("SELECT to_regclass('" + name + "') IS NOT NULL") != "t") {
            return "none";
        }
        return database_->Scalar("SELECT count(*) FROM " + name);
    }

    // The targets of the requests of `path` made since the `since`th call to the fake.
    std::set<std::string> TargetsSince(std::size_t since, const std::string& path) {
        std::set<std::string> targets;
        const std::vector<InsightsCall> calls = api_->Calls();
        for (std::size_t i = since; i < calls.size(); ++i) {
            if (calls[i].path == path) {
                targets.insert(calls[i].target);
            }
        }
        return targets;
    }

    // Ends the program as a service manager does and returns its status and log.
    std::pair<std::optional<int>, std::string> Terminate(PtyProcess& program) {
        program.Signal(SIGTERM);
        const std::optional<int> status = program.Wait(30s);
        return {status, program.StandardError()};
    }

    FakeUpdateService updates_;
    InsightsApiRules rules_;
    Publications published_;
    std::unique_ptr<FakeInsightsApi> api_;
};

sys_seconds Now() {
    return floor<seconds>(system_clock::now());
}

TEST_F(FollowRun, PublishedItemsReachTheTablesThroughFailuresAndSigtermEndsWithASummary) {
    if (IsSkipped()) {
        return;
    }
    const sys_seconds start = Now();
    published_.Reading(start - 30s, 50.01);
    published_.Warning(start - 60s, "first");
    std::unique_ptr<PtyProcess> program = StartFollow();
    ASSERT_TRUE(
        WaitUntil(*program, [&] { return Count("FREQ") == "1" && Count("SYSWARN") == "1"; }))
        << program->Console().Output() << program->StandardError();

    // The next two answers fail; the follow rides them out.
    published_.FailNext({429, 503});
    published_.Reading(start - 15s, 49.98);
    const sys_seconds second_warning = Now();
    published_.Warning(second_warning, "second");
    ASSERT_TRUE(
        WaitUntil(*program, [&] { return Count("FREQ") == "2" && Count("SYSWARN") == "2"; }))
        << program->Console().Output() << program->StandardError();
    EXPECT_TRUE(WaitUntil(*program, [&] {
        return database_->Scalar(
                   "SELECT to_char(position AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"') "
                   "FROM tarnwick_cursors WHERE record_type = 'SYSWARN'") ==
               ApiTime(second_warning);
    })) << "the cursor stands at the greatest publishTime seen";

    // Indexed late: published before the cursor, within the overlap.
    published_.Warning(second_warning - 3min, "late");
    EXPECT_TRUE(WaitUntil(*program, [&] { return Count("SYSWARN") == "3"; }))
        << program->StandardError();

    // An unchanged FREQ answer is asked again and not written again (unless a new settlement
    // period began meanwhile: the window asked is then another).
    const std::string written = database_->Scalar("SELECT max(updated_on)::text FROM \"FREQ\"");
    const std::size_t calls_before = api_->Calls().size();
    const int asked = published_.DatasetAsks("/datasets/FREQ");
    ASSERT_TRUE(
        WaitUntil(*program, [&] { return published_.DatasetAsks("/datasets/FREQ") >= asked + 2; }));
    if (TargetsSince(calls_before, "/datasets/FREQ").size() == 1) {
        EXPECT_EQ(database_->Scalar("SELECT max(updated_on)::text FROM \"FREQ\""), written);
    }

    const auto [status, log] = Terminate(*program);
    EXPECT_EQ(status, 0) << log;
    EXPECT_TRUE(Contains(log, " saved ")) << log;
    EXPECT_TRUE(Contains(log, " records (")) << log;
    EXPECT_EQ(Count("FREQ"), "2");
    EXPECT_EQ(Count("SYSWARN"), "3");
}

TEST_F(FollowRun, SigtermDuringTheCatchUpEndsItWithStatusZeroAndASummary) {
    if (IsSkipped()) {
        return;
    }
    // Every request of the catch-up walk waits, tried again after each slow-answer limit.
    published_.Hold(8s);
    std::unique_ptr<PtyProcess> program = StartFollow();
    for (int i = 0; i < 100 && published_.DatasetRequests() == 0; ++i) {
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_GT(published_.DatasetRequests(), 0);
    const steady_clock::time_point signalled = steady_clock::now();
    const auto [status, log] = Terminate(*program);
    EXPECT_EQ(status, 0) << log;
    EXPECT_LT(steady_clock::now() - signalled, 5s) << "the held request was not given up";
    EXPECT_TRUE(Contains(log, " saved ")) << log;
}

TEST_F(FollowRun, AKillBetweenPollsAndARestartEndWithTheRowsOfAnUninterruptedFollow) {
    if (IsSkipped()) {
        return;
    }
    const sys_seconds start = Now();
    published_.Reading(start - 40s, 50.02);
    published_.Warning(start - 40s, "one");
    std::unique_ptr<PtyProcess> program = StartFollow();
    ASSERT_TRUE(WaitUntil(*program, [&] {
        return Count("FREQ") == "1" && Count("SYSWARN") == "1";
    })) << program->StandardError();
    program->Signal(SIGKILL);
    program->Wait(10s);

    published_.Reading(start - 20s, 50.03);
    published_.Warning(Now(), "two");
    program = StartFollow();
    ASSERT_TRUE(WaitUntil(*program, [&] {
        return Count("FREQ") == "2" && Count("SYSWARN") == "2";
    })) << program->StandardError();
    const auto [status, log] = Terminate(*program);
    EXPECT_EQ(status, 0) << log;

    EXPECT_EQ(database_->Query("SELECT \"warningText\" FROM \"SYSWARN\" ORDER BY 1"),
              (Rows{{"one"}, {"two"}}));
    EXPECT_EQ(database_->Query("SELECT \"frequency\"::text FROM \"FREQ\" ORDER BY 1"),
              (Rows{{"50.02"}, {"50.03"}}));
    EXPECT_EQ(database_->Scalar("SELECT count(*) FROM tarnwick_cursors"), "2");
}

TEST_F(FollowRun, ARestartAfterAnOutageOfMoreThanADayFillsTheGapThroughTheDateWalk) {
    if (IsSkipped()) {
        return;
    }
    std::unique_ptr<PtyProcess> program = StartFollow();
    ASSERT_TRUE(WaitUntil(*program, [&] { return Count("tarnwick_cursors") == "2"; }))
        << program->StandardError();
    ASSERT_EQ(Terminate(*program).first, 0);

    database_->Query("UPDATE tarnwick_cursors SET position = position - interval '2 days'");
    const sys_seconds yesterday_noon = floor<days>(Now()) - 12h;
    published_.Reading(yesterday_noon, 49.95);
    published_.Warning(yesterday_noon, "while away");
    program = StartFollow();
    // Each date of the gap is entered in the load ledger, as a run enters it, and the cursors
    // then stand where the walk began.
    EXPECT_TRUE(WaitUntil(*program, [&] {
        return database_->Scalar(
                   "SELECT count(DISTINCT settlement_date) FROM tarnwick_loads "
                   "WHERE record_type = 'SYSWARN'") == "3" &&
               database_->Scalar(
                   "SELECT count(*) FROM tarnwick_cursors WHERE position > now() - "
                   "interval '1 day'") == "2";
    })) << program->StandardError();
    const auto [status, log] = Terminate(*program);
    EXPECT_EQ(status, 0) << log;
    EXPECT_EQ(Count("FREQ"), "1");
    EXPECT_EQ(Count("SYSWARN"), "1");
}

TEST_F(FollowRun, WithoutATerminalEachStoringPollIsOneLineAndStatusShowsTheCursors) {
    if (IsSkipped()) {
        return;
    }
    published_.Warning(Now() - 60s, "seen");
    std::vector<std::string> follow = {"follow",  "--source", "insights", "-s",
                                       "SYSWARN", "--poll",   "1"};
    for (const std::string& option : DatabaseOptions()) {
        follow.push_back(option);
    }
    // Left to run until the time limit ends it.
    const ProcessOutcome followed = RunProcess(TarnwickProgram(), follow, "", 5s);
    EXPECT_TRUE(Contains(followed.standard_output, "SYSWARN: 1 rows stored at "))
        << followed.standard_output << followed.standard_error;
    EXPECT_FALSE(Contains(followed.standard_output, "\x1b")) << followed.standard_output;

    std::vector<std::string> status = {"status"};
    for (const std::string& option : DatabaseOptions()) {
        status.push_back(option);
    }
    const ProcessOutcome shown = RunProcess(TarnwickProgram(), status);
    EXPECT_EQ(shown.status, 0) << shown.standard_error;
    EXPECT_TRUE(Contains(shown.standard_output, "SYSWARN (legacy): cursor "))
        << shown.standard_output;
    EXPECT_TRUE(Contains(shown.standard_output, ", newest item ")) << shown.standard_output;
}

TEST_F(FollowRun, TheNativeTablesAreFollowedTooAndARestartRepeatsNothing) {
    if (IsSkipped()) {
        return;
    }
    const sys_seconds start = Now();
    published_.Reading(start - 30s, 50.01);
    published_.Warning(start - 60s, "first");
    std::unique_ptr<PtyProcess> program = StartFollow("insights");
    ASSERT_TRUE(WaitUntil(
        *program,
        [&] { return Count("insights.freq") == "1" && Count("insights.syswarn") == "1"; }))
        << program->Console().Output() << program->StandardError();

    published_.Reading(start - 15s, 49.98);
    published_.Warning(Now(), "second");
    ASSERT_TRUE(WaitUntil(*program, [&] {
        return Count("insights.freq") == "2" && Count("insights.syswarn") == "2";
    })) << program->StandardError();

    // An unchanged answer of the event-time window is asked again and not written again (unless
    // a new settlement period began meanwhile: the window asked is then another).
    const std::string written =
        database_->Scalar("SELECT max(updated_on)::text FROM insights.freq");
    const std::size_t calls_before = api_->Calls().size();
    const int asked = published_.DatasetAsks("/datasets/FREQ/stream");
    ASSERT_TRUE(WaitUntil(
        *program, [&] { return published_.DatasetAsks("/datasets/FREQ/stream") >= asked + 2; }));
    if (TargetsSince(calls_before, "/datasets/FREQ/stream").size() == 1) {
        EXPECT_EQ(database_->Scalar("SELECT max(updated_on)::text FROM insights.freq"), written);
    }
    program->Signal(SIGKILL);
    program->Wait(10s);

    // Published while it was down: the restart stores it and repeats none of the others.
    published_.Warning(Now(), "third");
    program = StartFollow("insights");
    ASSERT_TRUE(WaitUntil(*program, [&] { return Count("insights.syswarn") == "3"; }))
        << program->StandardError();
    const auto [status, log] = Terminate(*program);
    EXPECT_EQ(status, 0) << log;
    EXPECT_TRUE(Contains(log, "insights.syswarn")) << log;

    EXPECT_EQ(database_->Query("SELECT warning_text FROM insights.syswarn ORDER BY 1"),
              (Rows{{"first"}, {"second"}, {"third"}}));
    EXPECT_EQ(database_->Query("SELECT frequency::text FROM insights.freq ORDER BY 1"),
              (Rows{{"49.98"}, {"50.01"}}));
    EXPECT_EQ(database_->Query("SELECT record_type, table_family FROM tarnwick_cursors ORDER BY 1"),
              (Rows{{"insights.freq", "insights"}, {"insights.syswarn", "insights"}}));
    std::vector<std::string> status_command = {"status"};
    for (const std::string& option : DatabaseOptions()) {
        status_command.push_back(option);
    }
    const ProcessOutcome shown = RunProcess(TarnwickProgram(), status_command);
    EXPECT_TRUE(Contains(shown.standard_output, "insights.syswarn (insights): cursor "))
        << shown.standard_output << shown.standard_error;
}

TEST_F(FollowRun, TheSafetyPollAlsoAsksTheEarlierDaysThatLaterSettlementRunsRevise) {
    if (IsSkipped()) {
        return;
    }
    // The first poll of each dataset is a safety poll.
    const sys_days today{floor<days>(GreatBritainClock(Now())).time_since_epoch()};
    const auto date_text = [](sys_days day) { return fmt::format("{:%Y-%m-%d}", day); };
    // Settled again by a run 25 days on; a day 10 days back is not among those asked.
    published_.Prices(date_text(today - days{25}), 88.5);
    published_.Prices(date_text(today - days{10}), 61.0);
    std::unique_ptr<PtyProcess> program = StartFollow("insights", "DISEBSP");
    ASSERT_TRUE(WaitUntil(*program, [&] {
        return Count("insights.disebsp") != "0" && Count("insights.disebsp") != "none";
    })) << program->StandardError();
    const auto [status, log] = Terminate(*program);
    EXPECT_EQ(status, 0) << log;
    EXPECT_EQ(database_->Query("SELECT settlement_date::text, system_sell_price::text "
                               "FROM insights.disebsp"),
              (Rows{{date_text(today - days{25}), "88.5"}}));
    EXPECT_EQ(TargetsSince(0, "/balancing/settlement/system-prices/" + date_text(today - days{10})),
              std::set<std::string>{});
}

}  // namespace
}  // namespace tarnwick::testing
