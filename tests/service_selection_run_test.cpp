// Runs of several services, resumed runs and the load ledger, through the built program against
// the fake Insights API on its loopback port and a database of the test's own: a list of
// services and `all`, a run killed halfway and finished with --missing, `status` over a gap left
// on purpose, a throttled answer under --parallel 4, and what a log file receives.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/relative_day.hpp"
#include "extraction/insights_request.hpp"
#include "model/bmrs_services.hpp"
#include "model/insights_dataset.hpp"
#include "tests/process_runner.hpp"
#include "tests/pty_process.hpp"
#include "tests/support/fakes/fake_insights_api.hpp"
#include "tests/support/fakes/fake_update_service.hpp"
#include "tests/support/test_database.hpp"

namespace tarnwick::testing {
namespace {

using namespace std::chrono_literals;
using Rows = std::vector<std::vector<std::string>>;

// Counts matches that do not overlap, as each search resumes behind the last match: "aaa" holds
// "aa" once. The part must have at least one character, since the search moves on by its length.
// The tests use it with a line end, to count the lines of an output.
std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// The day of a January 2024 request: winter, so the Great Britain clock reads UTC and the
// window of day D starts at DT00:00:00Z.
std::string JanuaryDayOf(const InsightsCall& call) {
    std::smatch found;
    // Compiled on the first call and only read afterwards, so handlers running at the same time
    // can share it. The parameter names stand in a non-capturing group, which leaves the date as
    // group 1.
    static const std::regex from(
        "(?:measurementDateTimeFrom|publishDateTimeFrom|from|"
        "settlementDateFrom)=(2024-01-[0-9][0-9])");
    if (std::regex_search(call.target, found, from)) {
        return found[1];
    }
    // A request for a day outside January 2024 gives an empty string. The test of a partial today
    // relies on this to tell today's requests from those for 1 January.
    return "";
}

// Four readings on each day asked for.
InsightsAnswer FreqAnswer(const InsightsCall& call) {
    const std::string day = JanuaryDayOf(call);
    std::string items;
    // The second character of each time becomes the last digit of its frequency, so the readings
    // of a day differ: 49.90, 49.96, 49.92 and 49.93. The first and last times lie within seconds
    // of the day's two ends.
    for (const char* time : {"00:00:15", "06:00:30", "12:00:45", "23:59:45"}) {
        items += std::string(items.empty() ? "" : ",") + "{\"measurementTime\":\"" + day + "T" +
                 time + "Z\",\"frequency\":49.9" + std::string(1, time[1]) + "}";
    }
    // The last member is the Retry-After value, left empty here because the answer is not
    // throttled.
    return InsightsAnswer{200, "{\"data\":[" + items + "]}", {}};
}

// Two fuels at one time of each day asked for.
InsightsAnswer FuelAnswer(const InsightsCall& call) {
    const std::string day = JanuaryDayOf(call);
    std::string items;
    // Both items carry the same publish time, start time and settlement period and differ only in
    // fuel and generation, so a day of two items adds one row to the table.
    for (const auto& [fuel, generation] : {std::pair{"CCGT", 9120}, std::pair{"WIND", 11002}}) {
        items += std::string(items.empty() ? "" : ",") +
                 "{\"dataset\":\"FUELINST\",\"publishTime\":\"" + day +
                 "T11:05:00Z\",\"startTime\":\"" + day + "T11:00:00Z\",\"settlementDate\":\"" +
                 day + "\",\"settlementPeriod\":23,\"fuelType\":\"" + fuel +
                 "\",\"generation\":" + std::to_string(generation) + "}";
    }
    return InsightsAnswer{200, "{\"data\":[" + items + "]}", {}};
}

// An empty answer in the shape of the endpoint: a bare array from the stream endpoints.
InsightsAnswer EmptyAnswer(const InsightsCall& call) {
    if (call.path.ends_with("/stream")) {
        return InsightsAnswer{200, "[]", {}};
    }
    return InsightsAnswer{200, "{\"data\":[]}", {}};
}

// Gives readings for FREQ and FUELINST and an empty but well-formed answer for any other path, so
// a test that loads both services can check differing row counts.
InsightsAnswer MarketAnswer(const InsightsCall& call) {
    if (call.path == "/datasets/FREQ") {
        return FreqAnswer(call);
    }
    if (call.path == "/datasets/FUELINST") {
        return FuelAnswer(call);
    }
    return EmptyAnswer(call);
}

class ServiceSelectionRun : public DatabaseTest {
  protected:
    // The connection options for a database on the test server. With -w the program does not ask
    // for a password, which a run with pipes for its input could not answer.
    std::vector<std::string> DbArguments(const TestDatabase& database) const {
        return {"-w",          "-N", database.name(), "-H", server_->host, "-U",
                server_->user, "-P", server_->port};
    }

    // `tarnwick run -w --source insights` with its output to pipes, as cron would start it.
    ProcessOutcome Run(std::vector<std::string> arguments, const TestDatabase* database = nullptr) {
        // The subcommand comes first, then the fixed source, then the test's own options and last
        // the connection. Without a database argument the rows go to the test's own database.
        std::vector<std::string> all = {"run", "--source", "insights"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        for (const std::string& argument : DbArguments(database ? *database : *database_)) {
            all.push_back(argument);
        }
        return RunProcess(TarnwickProgram(), all, "", 120s);
    }

    // Runs `tarnwick status` on the test's own database, with any extra options behind the
    // connection options.
    ProcessOutcome Status(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> all = {"status"};
        for (const std::string& argument : DbArguments(*database_)) {
            all.push_back(argument);
        }
        all.insert(all.end(), extra.begin(), extra.end());
        return RunProcess(TarnwickProgram(), all, "", 60s);
    }

    // The table name is quoted because PostgreSQL folds unquoted names to lower case and these
    // tables have upper-case names. The count comes back as text, so the tests compare it with
    // strings.
    std::string Count(const std::string& table) {
        return database_->Scalar("SELECT count(*) FROM \"" + table + "\"");
    }

    // No test calls it; as a member it lives through the whole of each test, and so through every
    // run of the program the test starts.
    FakeUpdateService updates_;
};

// Two services over two days make 4 requests. FREQ stores 4 rows a day, 8 in all; FUELINST stores
// 1 row a day, 2 in all, which gives the 10 records of the summary.
TEST_F(ServiceSelectionRun, AListOfServicesLoadsEveryTableUnderOneSummary) {
    FakeInsightsApi insights(MarketAnswer);

    ProcessOutcome run = Run({"-s", "FREQ,FUELINST", "-f", "2024-01-01", "-t", "2024-01-02"});

    ASSERT_EQ(run.status, 0) << run.standard_output << run.standard_error;
    EXPECT_EQ(Count("FREQ"), "8");
    EXPECT_EQ(Count("FUELINST"), "2");
    // Each service keeps its header line, in the order given.
    const std::size_t freq =
        run.standard_output.find("'FREQ' from '2024-01-01 00:00:00 +0000 UTC' to '2024-01-03");
    // The range is given with an inclusive last day, but the header prints its exclusive end: -t
    // 2024-01-02 appears as the start of 2024-01-03.
    const std::size_t fuel =
        run.standard_output.find("'FUELINST' from '2024-01-01 00:00:00 +0000 UTC' to '2024-01-03");
    EXPECT_NE(freq, std::string::npos) << run.standard_output;
    EXPECT_NE(fuel, std::string::npos) << run.standard_output;
    EXPECT_LT(freq, fuel);
    // One line end on standard error means the single summary is all that was logged; a summary
    // for each service would make two.
    EXPECT_EQ(Occurrences(run.standard_error, "\n"), 1u) << run.standard_error;
    // The two fuels of one time make one record.
    EXPECT_TRUE(Contains(run.standard_error,
                         " saved 10 records (FREQ 8, FUELINST 2) from 4 "
                         "responses, 0 without content, in "))
        << run.standard_error;
    // The ledger has one row for each record type and date. Its rows_stored counts table rows, not
    // items of the answer, so a FUELINST day with two fuels is entered as 1.
    EXPECT_EQ(database_->Query("SELECT record_type, settlement_date::text, source, "
                               "rows_stored::text FROM tarnwick_loads ORDER BY 1, 2"),
              (Rows{{"FREQ", "2024-01-01", "insights", "4"},
                    {"FREQ", "2024-01-02", "insights", "4"},
                    {"FUELINST", "2024-01-01", "insights", "1"},
                    {"FUELINST", "2024-01-02", "insights", "1"}}));
}

// Every answer is empty, so this test is about which endpoints are asked and what the ledger
// enters, not about stored readings.
TEST_F(ServiceSelectionRun, AllFetchesEveryServiceOfTheCatalogue) {
    FakeInsightsApi insights(EmptyAnswer);

    ProcessOutcome run = Run({"-s", "all", "-f", "2024-01-01", "-t", "2024-01-01"});

    ASSERT_EQ(run.status, 0) << run.standard_output << run.standard_error;
    // A set, because only the choice of endpoints matters here, not how many requests each one
    // gets or in which order they arrive.
    std::set<std::string> asked;
    for (const InsightsCall& call : insights.Calls()) {
        asked.insert(call.path);
    }
    std::set<std::string> expected;
    std::size_t last_header = 0;
    for (const auto& [service, config] : BmrsServices()) {
        const std::size_t header = run.standard_output.find("'" + service + "' from '2024-01-01");
        EXPECT_NE(header, std::string::npos) << service;
        // A missing header yields npos, the largest value, which passes this check; the check
        // above is the one that reports it.
        EXPECT_GE(header, last_header) << service << " comes in the order `services` lists";
        // Keeps the last position found when a header is missing. Storing npos would make every
        // later service fail the order check too.
        last_header = header == std::string::npos ? last_header : header;
        for (const std::string& message : config.messages) {
            // A message without an Insights dataset has no endpoint to ask, so it is left out of
            // the expected paths, and below out of the expected record types.
            if (const InsightsDataset* dataset = FindInsightsDataset(message)) {
                expected.insert(std::string(dataset->endpoint.path));
            }
        }
    }
    EXPECT_EQ(asked, expected);
    // A set, so that a message listed under more than one service counts once, as the DISTINCT in
    // the query counts it.
    std::set<std::string> record_types;
    for (const auto& [service, config] : BmrsServices()) {
        for (const std::string& message : config.messages) {
            if (FindInsightsDataset(message) != nullptr) {
                record_types.insert(message);
            }
        }
    }
    // Dates whose answer held nothing are entered in the ledger as well: no reading was served,
    // yet every record type must appear.
    EXPECT_EQ(database_->Scalar("SELECT count(DISTINCT record_type) FROM tarnwick_loads"),
              std::to_string(record_types.size()));
}

TEST_F(ServiceSelectionRun, ARunKilledHalfwayIsFinishedByMissingWithTheRowsOfAWholeRun) {
    // The fourth date is held unanswered until the run has been killed.
    std::mutex lock;
    // The lock, this condition and the flag are declared before the fake server, so they outlive
    // it and the handler that may still be waiting on them.
    std::condition_variable released;
    bool killed = false;
    FakeInsightsApi insights([&](const InsightsCall& call) {
        if (JanuaryDayOf(call) == "2024-01-04") {
            std::unique_lock held(lock);
            // The wait ends after a minute even if the test never sets the flag, so a failing test
            // cannot hold the handler for good.
            released.wait_for(held, 60s, [&] { return killed; });
        }
        return FreqAnswer(call);
    });
    const std::vector<std::string> range = {"-s", "FREQ", "-f", "2024-01-01", "-t", "2024-01-06"};

    {
        // With one request at a time the dates are fetched in order, so the first three are stored
        // while the fourth is held. The arguments are put together here because Run returns only
        // when the program has ended, and this one must be killed while it works.
        std::vector<std::string> arguments = {"run", "--source", "insights", "-j", "1"};
        arguments.insert(arguments.end(), range.begin(), range.end());
        for (const std::string& argument : DbArguments(*database_)) {
            arguments.push_back(argument);
        }
        PtyProcess program(TarnwickProgram(), arguments, PtyProcess::Options{true, {}});
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        // The first polls can come before the program has created the ledger, and counting a table
        // that does not exist is an error. to_regclass gives NULL for a missing table instead,
        // which counts as no dates.
        auto loaded_dates = [this] {
            if (database_->Scalar("SELECT to_regclass('tarnwick_loads') IS NULL") == "t") {
                return std::string("0");
            }
            return database_->Scalar("SELECT count(*) FROM tarnwick_loads");
        };
        while (loaded_dates() != "3" && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(50ms);
        }
        // SIGKILL cannot be caught, so the program has no chance to finish or tidy up: what the
        // database holds now is only what was already committed.
        program.Signal(SIGKILL);
        // Death by a signal is reported the way a shell does it, as 128 plus the signal number,
        // here 128 + 9 = 137.
        EXPECT_EQ(program.Wait(), 128 + SIGKILL);
        {
            // The flag changes under the mutex, so the waiting handler cannot check it and then
            // miss the notification. From here on requests for 4 January are answered at once,
            // which the later runs need.
            std::lock_guard held(lock);
            killed = true;
        }
        released.notify_all();
    }
    // Exactly the first three dates are entered, with their 3 x 4 = 12 rows: the held date has
    // left neither an entry nor a row.
    ASSERT_EQ(database_->Scalar("SELECT string_agg(settlement_date::text, ',' ORDER BY 1) FROM "
                                "tarnwick_loads"),
              "2024-01-01,2024-01-02,2024-01-03");
    EXPECT_EQ(Count("FREQ"), "12");
    // Includes the fourth date's request that was held when the program died, so the calls from
    // this index on belong to the resumed run alone.
    const std::size_t asked_before = insights.Calls().size();

    std::vector<std::string> resumed = range;
    resumed.push_back("--missing");
    ProcessOutcome rerun = Run(resumed);

    ASSERT_EQ(rerun.status, 0) << rerun.standard_output << rerun.standard_error;
    std::vector<std::string> asked;
    for (std::size_t i = asked_before; i < insights.Calls().size(); ++i) {
        asked.push_back(JanuaryDayOf(insights.Calls()[i]));
    }
    // The resumed run does not set -j, so its requests may arrive in another order than the dates.
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"2024-01-04", "2024-01-05", "2024-01-06"}));

    // A second database on the same server takes an uninterrupted run over the same range, as the
    // measure for the resumed one.
    TestDatabase whole(*server_);
    ProcessOutcome uninterrupted = Run(range, &whole);
    ASSERT_EQ(uninterrupted.status, 0) << uninterrupted.standard_error;
    const std::string rows =
        "SELECT \"reportSnapshotTime\", \"spotTime\", \"frequency\"::text, \"RecordType\", "
        "\"activeFlag\" FROM \"FREQ\" ORDER BY 1, 2";
    // Equal rows show that resuming neither lost nor doubled a reading; the count below adds that
    // both hold the full 6 x 4 = 24.
    EXPECT_EQ(database_->Query(rows), whole.Query(rows));
    EXPECT_EQ(Count("FREQ"), "24");
    // Leaves out loaded_at, which must differ between two runs made at different times.
    const std::string ledger =
        "SELECT record_type, settlement_date::text, source, rows_stored::text FROM "
        "tarnwick_loads ORDER BY 1, 2";
    EXPECT_EQ(database_->Query(ledger), whole.Query(ledger));

    // Nothing is left to fetch.
    const std::size_t asked_after = insights.Calls().size();
    // With all six dates entered, a further --missing run succeeds without sending a single
    // request.
    ProcessOutcome nothing_left = Run(resumed);
    ASSERT_EQ(nothing_left.status, 0) << nothing_left.standard_error;
    EXPECT_EQ(insights.Calls().size(), asked_after);
}

TEST_F(ServiceSelectionRun, StatusShowsTheDatesLoadedAndTheGapBetweenThem) {
    FakeInsightsApi insights(FreqAnswer);
    // Two runs load 1 to 2 January and 5 January, three days of 4 rows, which is why the status
    // below says 12 rows.
    ASSERT_EQ(Run({"-s", "FREQ", "-f", "2024-01-01", "-t", "2024-01-02"}).status, 0);
    // The third and fourth are left out on purpose.
    ASSERT_EQ(Run({"-s", "FREQ", "-f", "2024-01-05", "-t", "2024-01-05"}).status, 0);

    ProcessOutcome status = Status();

    ASSERT_EQ(status.status, 0) << status.standard_output << status.standard_error;
    // The time of the load is not known beforehand, so it is read from the ledger and formatted as
    // Great Britain clock time, the form the status line uses.
    const std::string last_load = database_->Scalar(
        "SELECT to_char(max(loaded_at) AT TIME ZONE 'Europe/London', 'YYYY-MM-DD HH24:MI:SS') "
        "FROM tarnwick_loads");
    // The whole output is compared, which fixes the notation: neighbouring dates join into a
    // range, a lone date stands alone, and a gap is named only between loaded dates.
    EXPECT_EQ(status.standard_output,
              "FREQ: 12 rows in FREQ; loaded 2024-01-01..2024-01-02, 2024-01-05; gaps "
              "2024-01-03..2024-01-04; last load " +
                  last_load + "\n");
    EXPECT_EQ(status.standard_error, "");
}

// A run before the end of today enters today as partial: a later --missing run fetches it again,
// and `status` shows it apart. A day long over is complete and not fetched again.
TEST_F(ServiceSelectionRun, TodayIsPartialAndFetchedAgainByMissing) {
    // Today lies outside January 2024, so its requests get an empty answer. Today is therefore
    // entered without rows, and 1 January alone brings 4.
    FakeInsightsApi insights([](const InsightsCall& call) {
        return JanuaryDayOf(call).empty() ? EmptyAnswer(call) : FreqAnswer(call);
    });
    const std::vector<std::string> today = {"-s", "FREQ", "-f", "today", "-t", "today"};
    ASSERT_EQ(Run(today).status, 0);
    ASSERT_EQ(Run({"-s", "FREQ", "-f", "2024-01-01", "-t", "2024-01-01"}).status, 0);
    // Only today's entry is incomplete, so the query yields one date. Reading it from the ledger
    // gives the day the program itself used.
    const std::string today_text =
        database_->Scalar("SELECT settlement_date::text FROM tarnwick_loads WHERE NOT complete");
    // Calls from this index on come from the two --missing runs below, of which only the one for
    // today may send any.
    const std::size_t asked = insights.Calls().size();

    std::vector<std::string> again = today;
    again.push_back("--missing");
    ProcessOutcome rerun = Run(again);
    ProcessOutcome past = Run({"-s", "FREQ", "-f", "2024-01-01", "-t", "2024-01-01", "--missing"});

    ASSERT_EQ(rerun.status, 0) << rerun.standard_output << rerun.standard_error;
    ASSERT_EQ(past.status, 0) << past.standard_output << past.standard_error;
    const std::vector<InsightsCall> calls = insights.Calls();
    ASSERT_GT(calls.size(), asked) << "today is asked again";
    for (std::size_t i = asked; i < calls.size(); ++i) {
        // An empty day marks a request for today; a request for 1 January would give 2024-01-01
        // here.
        EXPECT_EQ(JanuaryDayOf(calls[i]), "") << "1 January is not asked again";
    }
    ProcessOutcome status = Status();
    ASSERT_EQ(status.status, 0) << status.standard_error;
    // The 4 rows are those of 1 January. Today is listed as partial and does not appear among the
    // loaded dates.
    EXPECT_TRUE(Contains(status.standard_output,
                         "FREQ: 4 rows in FREQ; loaded 2024-01-01; partial " + today_text + "; "))
        << status.standard_output;
}

// `status` on a database that lost a table lists every record type, and shows a stored name
// that holds escape sequences and line ends as text, on its own line.
TEST_F(ServiceSelectionRun, StatusListsEveryRecordTypeOfADamagedDatabaseAndEscapesStoredNames) {
    FakeInsightsApi insights(MarketAnswer);
    ASSERT_EQ(Run({"-s", "FREQ,FUELINST", "-f", "2024-01-01", "-t", "2024-01-01"}).status, 0);
    database_->Query("DROP TABLE \"FREQ\"");
    // PostgreSQL decodes the escapes of the E string, so the stored name holds real escape bytes,
    // a carriage return and a line feed. The part behind the line feed imitates a status line of
    // FREQ.
    database_->Query(
        "INSERT INTO tarnwick_loads VALUES (E'\\x1b[2J\\x1b[HBOD\\r\\nFREQ: 9 rows', "
        "'2024-01-01', 'insights', 1, now(), true)");

    ProcessOutcome status = Status();

    ASSERT_EQ(status.status, 0) << status.standard_output << status.standard_error;
    EXPECT_EQ(status.standard_output.find('\x1b'), std::string::npos) << status.standard_output;
    // Three entries, three lines: the odd name, FREQ and FUELINST. A line feed printed raw from
    // the name would make a fourth.
    EXPECT_EQ(Occurrences(status.standard_output, "\n"), 3u) << status.standard_output;
    // The doubled backslashes stand for single ones in the output: the name is shown as readable
    // escapes, followed by its own status.
    EXPECT_TRUE(Contains(status.standard_output,
                         "\\x1b[2J\\x1b[HBOD\\r\\nFREQ: 9 rows: no table; loaded 2024-01-01;"))
        << status.standard_output;
    // The line end in front requires the record type to start a line. The ledger entry outlives
    // the dropped table, so the date is still listed as loaded.
    EXPECT_TRUE(Contains(status.standard_output, "\nFREQ: no table; loaded 2024-01-01;"))
        << status.standard_output;
    EXPECT_TRUE(
        Contains(status.standard_output, "\nFUELINST: 1 rows in FUELINST; loaded 2024-01-01;"))
        << status.standard_output;
}

TEST_F(ServiceSelectionRun, StatusOfADatabaseThatCannotBeReachedGivesTheConnectionError) {
    // Nothing listens on port 1.
    ProcessOutcome status = RunProcess(TarnwickProgram(),
                                       {"status", "-w", "-N", database_->name(), "-H", "127.0.0.1",
                                        "-U", server_->user, "-P", "1"},
                                       "", 60s);

    EXPECT_EQ(status.status, 1);
    EXPECT_TRUE(Contains(status.standard_error, " Error connecting to Database: "))
        << status.standard_error;
}

// With four requests in flight, a 429 to one of them must hold back the other three workers as
// well, not just the one that received it.
TEST_F(ServiceSelectionRun, AThrottledAnswerUnderParallelFourPausesEveryRequest) {
    using Clock = std::chrono::steady_clock;
    std::mutex lock;
    std::condition_variable arrived;
    // The day and arrival time of each request, in order of arrival. The handlers run at the same
    // time, so this list and the time of the 429 are touched only under the lock.
    std::vector<std::pair<std::string, Clock::time_point>> calls;
    std::optional<Clock::time_point> throttled_at;
    FakeInsightsApi insights([&](const InsightsCall& call) {
        std::unique_lock held(lock);
        calls.emplace_back(JanuaryDayOf(call), Clock::now());
        arrived.notify_all();
        // The lock is held since the entry was added, so exactly one handler sees a size of 1.
        // Waiting releases the lock, which lets the other three enter themselves.
        if (calls.size() == 1) {
            // The first request is throttled once the others of the first four are in flight.
            arrived.wait_for(held, 10s, [&] { return calls.size() >= 4; });
            // Taken before the answer leaves, so a client that waits 1 s after receiving it cannot
            // send again less than 1 s after this time.
            throttled_at = Clock::now();
            arrived.notify_all();
            return InsightsAnswer{429, "{}", "1"};
        }
        if (calls.size() <= 4) {
            // The others of the first four are answered well after the 429, once its pause
            // must have begun.
            arrived.wait_for(held, 10s, [&] { return throttled_at.has_value(); });
            // Sleeping with the lock held would keep other handlers from entering their arrival
            // and so falsify the times the test checks.
            held.unlock();
            // Half a second falls inside the 1 s pause. If only the throttled request waited, the
            // other workers would be free now and send the next dates about 0.5 s after the 429,
            // which the check below would catch.
            std::this_thread::sleep_for(500ms);
        }
        return FreqAnswer(call);
    });

    ProcessOutcome run = Run({"-s", "FREQ", "-j", "4", "-f", "2024-01-01", "-t", "2024-01-08"});

    ASSERT_EQ(run.status, 0) << run.standard_output << run.standard_error;
    EXPECT_EQ(Count("FREQ"), "32");
    // The fake server is still running, so the list is read under the lock its handlers use.
    std::lock_guard held(lock);
    ASSERT_EQ(calls.size(), 9u) << "eight dates and the throttled one again";
    std::size_t after_throttle = 0;
    // The first four calls were sent before the 429. The five after them are the remaining four
    // dates and the repeated one, and each must have waited out the pause.
    for (std::size_t i = 4; i < calls.size(); ++i) {
        EXPECT_GE(calls[i].second - *throttled_at, 1s)
            << calls[i].first << " was sent during the pause";
        ++after_throttle;
    }
    EXPECT_EQ(after_throttle, 5u);
    EXPECT_TRUE(Contains(run.standard_error,
                         "error status was 429 instead of 200; trying again "
                         "in 1 s"))
        << run.standard_error;
}

TEST_F(ServiceSelectionRun, OutputToAPipeHasOnePlainLinePerDateAndNoEscapeSequence) {
    FakeInsightsApi insights(FreqAnswer);

    // One request at a time, so that the dates complete in order.
    ProcessOutcome run = Run({"-s", "FREQ", "-j", "1", "-f", "2024-01-01", "-t", "2024-01-02"});

    ASSERT_EQ(run.status, 0) << run.standard_output << run.standard_error;
    // Both streams are searched for the escape character, which starts colour and cursor sequences
    // and has no place in a log file.
    EXPECT_FALSE(Contains(run.standard_output + run.standard_error, "\x1b")) << run.standard_output;
    // The exact text is compared: the header, then a line for each date with its rows and the
    // share of dates done, 1 of 2 being 50%.
    EXPECT_EQ(run.standard_output,
              "'FREQ' from '2024-01-01 00:00:00 +0000 UTC' to '2024-01-03 00:00:00 +0000 UTC'\n"
              "2024-01-01 done: 4 rows, 50% of the range\n"
              "2024-01-02 done: 4 rows, 100% of the range\n");
}

TEST_F(ServiceSelectionRun, YesterdayAndTodayAreGreatBritainDays) {
    FakeInsightsApi insights(EmptyAnswer);
    auto now = [] {
        return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    };
    // The day is worked out before and again after the run, because midnight may pass in between
    // and the program may have read the clock on either side of it.
    const auto before = *RelativeDay("yesterday", now());

    ProcessOutcome run = Run({"-s", "FREQ", "-f", "yesterday", "-t", "today"});

    const auto after = *RelativeDay("yesterday", now());
    ASSERT_EQ(run.status, 0) << run.standard_output << run.standard_error;
    std::set<std::string> asked;
    for (const InsightsCall& call : insights.Calls()) {
        // The full target is kept, query included, so the comparison covers the time window asked
        // for and not just the endpoint.
        asked.insert(call.target);
    }
    // Across midnight either pair of days is right.
    bool matched = false;
    for (auto yesterday : {before, after}) {
        std::set<std::string> expected;
        for (auto day : {yesterday, yesterday + std::chrono::days{1}}) {
            // Takes the first request for each day, so the sets can only match if FREQ needs one
            // request a day. The expected targets come from the program's own request builder.
            expected.insert(InsightsRequests(*FindInsightsDataset("FREQ"), day).front().target);
        }
        // The sets must be equal: a missing day or an additional request fails the match just as a
        // wrong window does.
        matched = matched || asked == expected;
    }
    EXPECT_TRUE(matched) << run.standard_output;
}

}  // namespace
}  // namespace tarnwick::testing
