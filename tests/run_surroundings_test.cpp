// Data runs of the built program from the Insights API whose surroundings misbehave: a server
// that drips its answer or throttles with odd Retry-After values, a standard output that goes
// away, keys typed before the password prompt, a signal while saving. The fakes serve the real
// FREQ sample on the loopback ports of test builds; rows land in a database of the test's own on
// the server the PG* variables name.

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "settings/settings.hpp"
#include "tests/process_runner.hpp"
#include "tests/pty_process.hpp"
#include "tests/support/fakes/fake_insights_api.hpp"
#include "tests/support/fakes/fake_update_service.hpp"
#include "tests/support/fakes/uncompressed_body.hpp"
#include "tests/support/test_database.hpp"

namespace tarnwick::testing {
namespace {

using namespace std::chrono_literals;

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The real FREQ response of 14 October 2026 (8 readings), moved to the date the request asks
// for: the date of its measurementDateTimeTo.
std::string FreqBody(const std::string& target) {
    static const std::string sample = [] {
        std::ifstream in(std::string(TARNWICK_SOURCE_DIR) +
                             "/testdata/insights/datasets-FREQ-2026-10-14T19-54.json",
                         std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }();
    const std::string key = "measurementDateTimeTo=";
    const std::size_t at = target.find(key);
    if (at == std::string::npos) {
        return "{}";
    }
    return ReplaceAll(sample, "2026-10-14T", target.substr(at + key.size(), 10) + "T");
}

InsightsAnswer FreqAnswer(const InsightsCall& call) {
    return InsightsAnswer{200, FreqBody(call.target), {}};
}

// Holds fake server handlers until it opens (or half a minute passes).
class Gate {
  public:
    // True when it opened, false when the wait ran out.
    bool Wait(std::chrono::milliseconds limit = 30s) {
        std::unique_lock lock(mutex_);
        return opened_.wait_for(lock, limit, [&] { return open_; });
    }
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

// Opens the gate when the test ends, before the fake whose handlers wait on it stops.
class OpenAtEnd {
  public:
    explicit OpenAtEnd(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}
    ~OpenAtEnd() { gate_->Open(); }
    OpenAtEnd(const OpenAtEnd&) = delete;
    OpenAtEnd& operator=(const OpenAtEnd&) = delete;

  private:
    std::shared_ptr<Gate> gate_;
};

class RunSurroundings : public DatabaseTest {
  protected:
    // The arguments of `tarnwick run` for FREQ from the Insights API over the dates, into the
    // test's database or else `database`.
    std::vector<std::string> RunArguments(const std::string& from, const std::string& to,
                                          bool no_password_prompt, std::string database = "") {
        if (database.empty()) {
            database = database_->name();
        }
        // One request at a time: the fakes hold or answer requests by the order they come in.
        std::vector<std::string> arguments{
            "run",         "--source", "insights",    "-j", "1",          "-s",     "FREQ",
            "-f",          from,       "-t",          to,   "-N",         database, "-H",
            server_->host, "-U",       server_->user, "-P", server_->port};
        if (no_password_prompt) {
            arguments.push_back("-w");
        }
        return arguments;
    }

    // `tarnwick run -w` with pipes for its input and outputs; the password comes from PGPASSWORD.
    ProcessOutcome RunUnattended(const std::string& from, const std::string& to,
                                 std::chrono::milliseconds limit = 60s) {
        return RunProcess(TarnwickProgram(), RunArguments(from, to, true), "", limit);
    }

    std::string Count() { return database_->Scalar("SELECT count(*) FROM \"FREQ\""); }

    FakeUpdateService updates_;
};

// An answer that drips a byte every 200 ms would keep libcurl's ordinary low-speed limit of one
// byte a second from ever firing. Below 1 kB/s for the set time the transfer fails, and the
// request is tried again like any failed transfer.
TEST_F(RunSurroundings, AnAnswerThatDripsIsAFailedTransferAndTriedAgain) {
    httplib::Server insights;
    std::mutex lock;
    int requests = 0;
    insights.Get(R"(/.*)", [&](const httplib::Request& request, httplib::Response& response) {
        bool first = false;
        {
            std::lock_guard guard(lock);
            first = requests++ == 0;
        }
        if (!first) {
            SetUncompressedBody(response, FreqBody(request.target), "application/json");
            return;
        }
        // A promised megabyte, of which at most 300 bytes come, 5 a second.
        response.set_content_provider(1000000, "application/json",
                                      [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                          std::this_thread::sleep_for(200ms);
                                          return offset < 300 &&
                                                 sink.write(offset == 0 ? "{" : " ", 1);
                                      });
    });
    ASSERT_TRUE(insights.bind_to_port("127.0.0.1", kInsightsApiPort));
    std::jthread listener([&] { insights.listen_after_bind(); });
    for (int tries = 0; tries < 500 && !insights.is_running(); ++tries) {
        std::this_thread::sleep_for(2ms);
    }

    const auto low_speed_time = std::chrono::seconds(settings::kInsightsLowSpeedSeconds);
    ProcessOutcome run = RunUnattended("2026-10-14", "2026-10-14", low_speed_time + 30s);
    insights.stop();

    ASSERT_EQ(run.status, 0) << run.standard_error;
    EXPECT_TRUE(
        Contains(run.standard_error, "Less than 1024 bytes/sec transferred the last " +
                                         std::to_string(settings::kInsightsLowSpeedSeconds) +
                                         " seconds; trying again in 1 s\n"))
        << run.standard_error;
    EXPECT_EQ(requests, 2);
    EXPECT_EQ(Count(), "8");
}

// A throttled answer's Retry-After, in each form it may take or garbled, decides the wait before
// the request is tried again; one that cannot be read leaves the ordinary first wait of 1 s.
TEST_F(RunSurroundings, RetryAfterInEveryFormDecidesTheWait) {
    // The HTTP-date 3 s after the answer is sent; the run reads it up to a second later.
    const auto three_seconds_ahead = [] {
        const std::time_t at = std::time(nullptr) + 3;
        std::tm utc{};
        gmtime_r(&at, &utc);
        char text[40];
        std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
        return std::string(text);
    };
    struct Case {
        std::string retry_after;         // empty: the date 3 s ahead
        std::vector<std::string> waits;  // the log says one of these
    };
    const Case cases[] = {
        {"2", {"2 s"}},
        {"", {"2 s", "3 s"}},
        {"Thu, 01 Jan 2015 00:00:00 GMT", {"0 s"}},
        {"10000000000000000", {"1 s"}},
        {"9223372036854775807", {"1 s"}},
        {"-5", {"1 s"}},
        {"in a while", {"1 s"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.retry_after);
        int answered = 0;
        FakeInsightsApi insights([&](const InsightsCall& call) {
            if (answered++ > 0) {
                return FreqAnswer(call);
            }
            return InsightsAnswer{429, "{}",
                                  c.retry_after.empty() ? three_seconds_ahead() : c.retry_after};
        });

        ProcessOutcome run = RunUnattended("2026-10-14", "2026-10-14", 30s);

        ASSERT_EQ(run.status, 0) << run.standard_error;
        bool named = false;
        for (const std::string& wait : c.waits) {
            named = named ||
                    Contains(run.standard_error,
                             "error status was 429 instead of 200; trying again in " + wait + "\n");
        }
        EXPECT_TRUE(named) << run.standard_error;
        EXPECT_EQ(insights.Calls().size(), 2u);
        EXPECT_EQ(Count(), "8");
    }
}

// `tarnwick run ... | head -c 110`: head has what it wants after the third date's progress and
// goes; the run loads every date all the same, its log on standard error as ever.
TEST_F(RunSurroundings, AClosedStandardOutputDoesNotStopTheRun) {
    const std::filesystem::path head_gone =
        std::filesystem::temp_directory_path() / ("tarnwick-head-gone-" + database_->name());
    std::filesystem::remove(head_gone);
    // Later dates are answered once head has gone and nothing reads standard output.
    int answered = 0;
    FakeInsightsApi insights([&](const InsightsCall& call) {
        if (answered++ >= 3) {
            for (int waited = 0; waited < 1000 && !std::filesystem::exists(head_gone); ++waited) {
                std::this_thread::sleep_for(10ms);
            }
        }
        return FreqAnswer(call);
    });
    std::vector<std::string> arguments{
        "-c",
        "\"$0\" \"$@\" | { head -c 110 >/dev/null; exec 0<&-; touch \"$HEAD_GONE\"; }; "
        "exit \"${PIPESTATUS[0]}\"",
        TarnwickProgram()};
    for (const std::string& argument : RunArguments("2026-10-14", "2026-10-19", true)) {
        arguments.push_back(argument);
    }
    setenv("HEAD_GONE", head_gone.c_str(), 1);

    ProcessOutcome run = RunProcess("/bin/bash", arguments, "", 60s);
    unsetenv("HEAD_GONE");
    const bool head_went_away = std::filesystem::remove(head_gone);

    EXPECT_TRUE(head_went_away);
    ASSERT_EQ(run.status, 0) << run.standard_error;
    EXPECT_TRUE(Contains(run.standard_error,
                         " saved 48 records (FREQ 48) from 6 responses, 0 without content, in "))
        << run.standard_error;
    EXPECT_EQ(insights.Calls().size(), 6u);
    EXPECT_EQ(Count(), "48");
    EXPECT_EQ(database_->Scalar("SELECT count(DISTINCT \"reportSnapshotTime\") FROM \"FREQ\""),
              "6");
}

// A service manager or script can start the program with standard output or error closed. The
// descriptor stays taken (by /dev/null), so the database connection never gets its number and
// the progress and the retry line of the first date's 503 never reach the server.
TEST_F(RunSurroundings, AClosedStandardStreamAtStartStoresEverything) {
    for (const char* closing : {">&-", "2>&-"}) {
        SCOPED_TRACE(closing);
        database_->Query("DROP TABLE IF EXISTS \"FREQ\"");
        std::atomic<int> asked = 0;
        FakeInsightsApi insights([&asked](const InsightsCall& call) {
            if (asked++ == 0) {
                return InsightsAnswer{503, "{}", {}};
            }
            return FreqAnswer(call);
        });
        std::vector<std::string> arguments{"-c", std::string("\"$0\" \"$@\" ") + closing,
                                           TarnwickProgram()};
        for (const std::string& argument : RunArguments("2026-10-14", "2026-10-15", true)) {
            arguments.push_back(argument);
        }

        ProcessOutcome run = RunProcess("/bin/bash", arguments, "", 60s);

        ASSERT_EQ(run.status, 0) << run.standard_output << run.standard_error;
        EXPECT_EQ(insights.Calls().size(), 3u);
        EXPECT_EQ(Count(), "16");
    }
}

// An answer larger than the built-in limit is refused as its head announces it, never asked for
// again, and the fatal line names the record type and date.
TEST_F(RunSurroundings, AnAnswerOverTheLimitIsRefusedNamingItsDatasetAndDate) {
    if (settings::kMaxAnswerBytes > (std::uint64_t{64} << 20)) {
        GTEST_SKIP() << "this build reads answers of up to " << (settings::kMaxAnswerBytes >> 20)
                     << " MiB; test builds refuse them beyond 32 MiB";
    }
    const std::string oversized =
        "{\"data\":[" + std::string(settings::kMaxAnswerBytes + 1, ' ') + "]}";
    FakeInsightsApi insights([&oversized](const InsightsCall&) {
        return InsightsAnswer{200, oversized, {}};
    });

    ProcessOutcome run = RunUnattended("2026-10-14", "2026-10-14");

    ASSERT_EQ(run.status, 1) << run.standard_error;
    EXPECT_TRUE(Contains(run.standard_error,
                         "error extracting data for: FREQ: the answer of FREQ for 2026-10-14 was "
                         "refused: Get \""))
        << run.standard_error;
    EXPECT_TRUE(Contains(run.standard_error, std::to_string(settings::kMaxAnswerBytes >> 20) +
                                                 " MiB, the most one answer may be\n"))
        << run.standard_error;
    EXPECT_EQ(insights.Calls().size(), 1u);
}

// Keys typed while the program is still starting (echoed: the console took them in before the
// prompt) never join the password, and the password ends at the first line end of either kind.
TEST_F(RunSurroundings, TypeAheadIsDiscardedAtThePasswordPrompt) {
    FakeInsightsApi insights(FreqAnswer);
    for (const char* line_end : {"\r", "\n"}) {
        SCOPED_TRACE(line_end[0] == '\r' ? "carriage return" : "line feed");
        PtyProcess program(TarnwickProgram(), RunArguments("2026-10-14", "2026-10-14", false),
                           PtyProcess::Options{true, {}});
        program.Console().Type(server_->password + "\r");
        ASSERT_TRUE(program.Console().WaitFor(server_->password + "\r\n"))
            << program.Console().Output();
        ASSERT_TRUE(program.Console().WaitFor("Enter the Database password:"));
        ASSERT_TRUE(program.Console().WaitForEchoOff());
        program.Console().Type(server_->password + line_end);

        const std::optional<int> status = program.Wait(30s);

        ASSERT_EQ(status, 0) << program.Console().Output() << program.StandardError();
        EXPECT_TRUE(Contains(program.StandardError(), " saved 8 records (FREQ 8) from 1 responses"))
            << program.StandardError();
    }
    EXPECT_EQ(Count(), "8");
}

// A run ended by SIGINT or SIGTERM while saving says what it committed (the third date's request
// is still waiting for its answer), then ends as the signal ends a process.
TEST_F(RunSurroundings, ASignalDuringSavingShowsTheSummaryOfWhatWasCommitted) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        auto third = std::make_shared<Gate>();
        int answered = 0;
        FakeInsightsApi insights([&answered, third](const InsightsCall& call) {
            if (answered++ == 2) {
                third->Wait();
            }
            return FreqAnswer(call);
        });
        const OpenAtEnd open_third(third);
        TestDatabase database(*server_);
        PtyProcess program(TarnwickProgram(),
                           RunArguments("2026-10-14", "2026-10-16", true, database.name()),
                           PtyProcess::Options{true, {}});
        const auto give_up = std::chrono::steady_clock::now() + 30s;
        while (insights.Calls().size() < 3 && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(20ms);
        }
        ASSERT_EQ(insights.Calls().size(), 3u) << program.StandardError();
        while (database.Scalar("SELECT count(*) FROM \"FREQ\"") != "16" &&
               std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(20ms);
        }
        ASSERT_EQ(database.Scalar("SELECT count(*) FROM \"FREQ\""), "16");

        program.Signal(signal);
        const std::optional<int> status = program.Wait(10s);

        EXPECT_EQ(status, 128 + signal) << program.StandardError();
        EXPECT_TRUE(
            Contains(program.StandardError(),
                     " saved 16 records (FREQ 16) from 2 responses, 0 without content, in "))
            << program.StandardError();
        EXPECT_EQ(database.Scalar("SELECT count(*) FROM \"FREQ\""), "16");
    }
}

}  // namespace
}  // namespace tarnwick::testing
