// Whole data runs of the built program from the Insights API: it runs on a pseudo-terminal, the
// password is typed at the hidden prompt, the fake Insights API serves the real samples and small
// generated answers on the loopback port of test builds, and the rows land in a database of the
// test's own on the server the PG* variables name.

#include <gtest/gtest.h>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/insights_run_fixture.hpp"
#include "tests/pty_process.hpp"
#include "tests/support/fakes/fake_insights_api.hpp"

namespace tarnwick::testing {
namespace {

using namespace std::chrono_literals;
using Rows = std::vector<std::vector<std::string>>;

// Replaces every occurrence of `from`, which must not be empty, as an empty string is found at
// every position. The search goes on behind the inserted text, so a `to` that contains `from` is
// not replaced again.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// A 200 answer with the third field left empty, the one that carries the Retry-After value in the
// throttling test. The body is passed on unchecked, which lets a test send text that is not JSON.
InsightsAnswer Json(std::string body) {
    return InsightsAnswer{200, std::move(body), {}};
}

// The real FREQ response for 14 October 2026; on any later date the same readings moved to it.
InsightsAnswer FreqAnswer(const InsightsCall& call) {
    std::string body = InsightsSample("datasets-FREQ-2026-10-14T19-54.json");
    // UK clocks are an hour ahead of UTC in October, so 23:00Z on the 14th is the start of 15
    // October. A request from that instant gets the moved readings; one from any other instant
    // gets the sample unchanged.
    if (Contains(call.target, "measurementDateTimeFrom=2026-10-14T23:00:00Z")) {
        body = ReplaceAll(body, "2026-10-14T", "2026-10-15T");
    }
    return Json(body);
}

// Three units' bids and offers for two periods of 1 May 2024.
std::string BodBody() {
    // Three units times two periods give six items, the row count BidOfferDataOfOneDate expects.
    std::string items;
    for (const char* unit : {"T_A-1", "T_B-1", "E_C-2"}) {
        for (int period : {1, 2}) {
            if (!items.empty()) {
                items += ",";
            }
            // The answer is in UTC while UK clocks are on summer time: 23:00Z on 30 April is 00:00
            // on 1 May, the start of period 1. The test expects the stored times in clock time.
            const std::string from = period == 1 ? "2024-04-30T23:00:00Z" : "2024-04-30T23:30:00Z";
            const std::string to = period == 1 ? "2024-04-30T23:30:00Z" : "2024-05-01T00:00:00Z";
            // Dropping the first two characters of the unit gives its National Grid name, so
            // \"E_C-2\" becomes \"C-2\". The two names differ, so a mix-up of the two columns
            // shows in the test.
            items +=
                "{\"dataset\":\"BOD\",\"settlementDate\":\"2024-05-01\",\"settlementPeriod\":" +
                std::to_string(period) + ",\"timeFrom\":\"" + from + "\",\"levelFrom\":-50," +
                "\"timeTo\":\"" + to + "\",\"levelTo\":-50,\"pairId\":-1,\"offer\":0," +
                "\"bid\":-12.34,\"nationalGridBmUnit\":\"" + std::string(unit).substr(2) +
                "\",\"bmUnit\":\"" + unit + "\"}";
        }
    }
    return "{\"data\":[" + items + "]}";
}

// Two levels of one unit, for the PN, QPN and MELS answers of 1 May 2024.
std::string LevelItems(const std::string& dataset) {
    // Levels follow from the period: period 1 runs from 10 to 15 and period 2 from 20 to 25, so
    // swapped periods or swapped ends show in the stored rows.
    std::string items;
    for (int period : {1, 2}) {
        const std::string from = period == 1 ? "2024-04-30T23:00:00Z" : "2024-04-30T23:30:00Z";
        const std::string to = period == 1 ? "2024-04-30T23:30:00Z" : "2024-05-01T00:00:00Z";
        items +=
            std::string(items.empty() ? "" : ",") + "{\"dataset\":\"" + dataset +
            "\",\"settlementDate\":\"2024-05-01\",\"settlementPeriod\":" + std::to_string(period) +
            ",\"timeFrom\":\"" + from + "\",\"timeTo\":\"" + to +
            "\",\"levelFrom\":" + std::to_string(period * 10) +
            ",\"levelTo\":" + std::to_string(period * 10 + 5) +
            ",\"nationalGridBmUnit\":\"DRAXX-1\",\"bmUnit\":\"T_DRAXX-1\"}";
    }
    // A bare array, the form the stream paths answer with. PhysicalAnswer wraps it in an object
    // with a \"data\" member for MELS, which is not asked for as a stream.
    return "[" + items + "]";
}

// Chooses the answer by path alone and ignores the query, so the dates and periods asked for have
// to be checked on the recorded calls, as the test does.
InsightsAnswer PhysicalAnswer(const InsightsCall& call) {
    if (call.path == "/datasets/BOALF/stream") {
        return Json(InsightsSample("datasets-BOALF-stream-2024-05-01.json"));
    }
    if (call.path == "/datasets/MILS") {
        return Json(InsightsSample("datasets-MILS-2024-05-01T10-11.json"));
    }
    if (call.path == "/datasets/MELS") {
        return Json("{\"data\":" + LevelItems("MELS") + "}");
    }
    if (call.path == "/datasets/QPN/stream") {
        return Json(LevelItems("QPN"));
    }
    if (call.path == "/datasets/PN/stream") {
        return Json(LevelItems("PN"));
    }
    // A path not listed above gets a 404 rather than an empty list, so a request for another
    // dataset is not taken for one without data.
    return InsightsAnswer{404, "{}", {}};
}

// Five-minute generation by fuel for one half hour of 15 January 2024, one item per fuel type.
InsightsAnswer FuelAnswer(const InsightsCall&) {
    // Two publish times with five fuels each make ten items, which the program is expected to turn
    // into two rows.
    std::string items;
    const char* const publish_times[] = {"2024-01-15T11:05:00Z", "2024-01-15T11:10:00Z"};
    // BIOGAS is the one type here without a column in the table; it brings out the console message
    // the test looks for. There is no COAL item, so the test can see what a column without an item
    // holds.
    const std::pair<const char*, int> fuels[] = {
        {"CCGT", 9120}, {"WIND", 11002}, {"NUCLEAR", 4511}, {"INTFR", 1500}, {"BIOGAS", 4}};
    for (const char* publish_time : publish_times) {
        for (const auto& [fuel, generation] : fuels) {
            items += std::string(items.empty() ? "" : ",") +
                     "{\"dataset\":\"FUELINST\",\"publishTime\":\"" + publish_time +
                     "\",\"startTime\":\"2024-01-15T11:00:00Z\",\"settlementDate\":\"2024-01-15\","
                     "\"settlementPeriod\":23,\"fuelType\":\"" +
                     fuel + "\",\"generation\":" + std::to_string(generation) + "}";
        }
    }
    return Json("{\"data\":[" + items + "]}");
}

// Shortens the calls of the tests below. Unless a test sets `parallel_`, requests go out one at a
// time, which is what allows the tests to compare the recorded calls by position.
class InsightsDataRun : public InsightsRunFixture {
  protected:
    DataRunOutcome RunData(const std::string& service, const std::string& from,
                           const std::string& to, std::chrono::milliseconds limit = 60s) {
        return RunInsights(service, from, to, limit);
    }

    std::string Count(const std::string& table) {
        // The name is quoted because PostgreSQL folds unquoted names to lower case, and these
        // tables have upper-case names.
        return database_->Scalar("SELECT count(*) FROM \"" + table + "\"");
    }
};

TEST_F(InsightsDataRun, FrequencyOverTwoDatesAndASecondRunUpdatesItsRows) {
    FakeInsightsApi insights(FreqAnswer);

    DataRunOutcome first = RunData("FREQ", "2026-10-14", "2026-10-15");

    ASSERT_EQ(first.status, 0) << first.console << first.errors;
    EXPECT_TRUE(Contains(first.errors,
                         " saved 16 records (FREQ 16) from 2 responses, 0 without content, in "))
        << first.errors;
    // One newline means one log line: the summary is all a run without trouble writes to standard
    // error.
    EXPECT_EQ(std::count(first.errors.begin(), first.errors.end(), '\n'), 1) << first.errors;
    // The progress line counts what is stored: the first date's rows once they are, their rate
    // and the time left; at the end the summary's rows.
    EXPECT_TRUE(std::regex_search(
        first.console,
        std::regex("'FREQ' from '2026-10-14 00:00:00 \\+0000 UTC' to '2026-10-16 00:00:00 "
                   "\\+0000 UTC'\r\n\x1b\\[s\x1b\\[u\x1b\\[K50\\.0%, 8 rows, [0-9]+ rows/s, "
                   "[0-9]+ s left(\x1b\\[u\x1b\\[K100\\.0%, 16 rows, [0-9]+ rows/s)+\r\n")))
        << first.console;
    std::vector<InsightsCall> calls = insights.Calls();
    // Stops the test if the count differs, since calls[0] and calls[1] are read next.
    ASSERT_EQ(calls.size(), 2u);
    // Each date is asked for from midnight to midnight of UK clock time, written in UTC. In summer
    // time 14 October therefore runs from 23:00Z on the 13th to 23:00Z on the 14th, where the next
    // request begins.
    EXPECT_EQ(calls[0].target,
              "/datasets/FREQ?measurementDateTimeFrom=2026-10-13T23:00:00Z"
              "&measurementDateTimeTo=2026-10-14T23:00:00Z&format=json");
    EXPECT_EQ(calls[1].target,
              "/datasets/FREQ?measurementDateTimeFrom=2026-10-14T23:00:00Z"
              "&measurementDateTimeTo=2026-10-15T23:00:00Z&format=json");

    EXPECT_EQ(Count("FREQ"), "16");
    // Shared by the queries before and after the second run, so that both list the rows in the
    // same order and can be compared as a whole.
    const std::string by_key = " FROM \"FREQ\" ORDER BY \"reportSnapshotTime\", \"spotTime\"";
    EXPECT_EQ(database_->Query("SELECT \"reportSnapshotTime\", \"spotTime\", \"frequency\"::text, "
                               "\"activeFlag\", \"RecordType\"" +
                               by_key + " LIMIT 2"),
              (Rows{{"2026-10-14", "20:54:15", "50.018", "Y", "FREQ"},
                    {"2026-10-14", "20:54:30", "50.012", "Y", "FREQ"}}));
    // The latest row comes from the moved readings, which shows that the second answer was stored
    // under its own date.
    EXPECT_EQ(database_->Query("SELECT \"reportSnapshotTime\", \"spotTime\", \"frequency\"::text "
                               "FROM \"FREQ\" ORDER BY 1 DESC, 2 DESC LIMIT 1"),
              (Rows{{"2026-10-15", "20:56:00", "49.887"}}));
    // Kept for the comparison after the second run: rows that were deleted and inserted again
    // would have other stamps.
    const Rows stamps_before = database_->Query("SELECT \"id\", \"created_on\"" + by_key);

    // The second run gets the same instants with other values: 49.887 becomes 48.887, while
    // readings of 50 Hz and above, such as 50.018, stay as they were.
    insights.SetAnswerRule([](const InsightsCall& call) {
        InsightsAnswer answer = FreqAnswer(call);
        answer.body = ReplaceAll(answer.body, "\"frequency\":49.", "\"frequency\":48.");
        return answer;
    });
    DataRunOutcome second = RunData("FREQ", "2026-10-14", "2026-10-15");

    ASSERT_EQ(second.status, 0) << second.console << second.errors;
    EXPECT_EQ(Count("FREQ"), "16") << "the same readings update their rows";
    EXPECT_EQ(database_->Scalar("SELECT \"frequency\"::text FROM \"FREQ\" WHERE "
                                "\"reportSnapshotTime\" = '2026-10-15' AND \"spotTime\" = "
                                "'20:56:00'"),
              "48.887");
    EXPECT_EQ(database_->Query("SELECT \"id\", \"created_on\"" + by_key), stamps_before);
    // All sixteen rows count as updated, including those whose frequency did not change.
    EXPECT_EQ(database_->Scalar("SELECT count(*) FROM \"FREQ\" WHERE \"updated_on\" > "
                                "\"created_on\""),
              "16");
}

// A whole day of readings (one every 15 s) for the date the request asks for.
InsightsAnswer FullFreqDay(const InsightsCall& call) {
    using namespace std::chrono;
    const std::string key = "measurementDateTimeFrom=";
    // Takes the ten characters after the parameter name, the UTC day on which the range starts,
    // for example 2026-10-13 for the date 14 October.
    const std::string from = call.target.substr(call.target.find(key) + key.size(), 10);
    // The 23 hours lead to midnight of UK summer time, so this holds for dates before the clocks
    // go back, as the test's are.
    const sys_seconds start = sys_days{year{std::stoi(from.substr(0, 4))} /
                                       month{static_cast<unsigned>(std::stoi(from.substr(5, 2)))} /
                                       day{static_cast<unsigned>(std::stoi(from.substr(8, 2)))}} +
                              23h;
    std::string items;
    // A day has 86400 / 15 = 5760 readings. Counting from 1 puts the first at 23:00:15Z and the
    // last at 23:00:00Z a day later, so neighbouring dates share no instant and six dates make
    // 34560 separate rows.
    for (int reading = 1; reading <= 5760; ++reading) {
        // The values repeat every 400 readings and stay between 49.800 and 50.199; reading 405,
        // for example, gives 49.805.
        items += fmt::format(
            "{}{{\"dataset\":\"FREQ\",\"measurementTime\":\"{:%FT%T}Z\","
            "\"frequency\":{:.3f}}}",
            items.empty() ? "" : ",", start + reading * 15s, 49.8 + reading % 400 / 1000.0);
    }
    return Json("{\"data\":[" + items + "]}");
}

// Answers come at once and four at a time, saving lags behind them, and dates finish out of
// order: the line counts only what is stored, and its last figures are the summary's.
TEST_F(InsightsDataRun, TheProgressLineEndsWithWhatIsStored) {
    FakeInsightsApi insights(FullFreqDay);
    // With several requests in flight, answers can overtake one another and the saving of rows,
    // the situation in which a progress line could run ahead of the table.
    parallel_ = "4";

    DataRunOutcome run = RunData("FREQ", "2026-10-14", "2026-10-19");

    ASSERT_EQ(run.status, 0) << run.console << run.errors;
    EXPECT_TRUE(Contains(run.errors, " saved 34560 records (FREQ 34560) from 6 responses"))
        << run.errors;
    EXPECT_TRUE(std::regex_search(
        run.console, std::regex("\x1b\\[u\x1b\\[K100\\.0%, 34560 rows, [0-9]+ rows/s\r\n$")))
        << run.console;
    // Every share drawn is of dates whose rows were all stored: 5760 rows a date.
    const std::regex drawn("\x1b\\[K([0-9.]+)%, ([0-9]+) rows");
    for (auto at = std::sregex_iterator(run.console.begin(), run.console.end(), drawn);
         at != std::sregex_iterator(); ++at) {
        const double share = std::stod((*at)[1]);
        const long rows = std::stol((*at)[2]);
        // Turns the share back into a number of dates: 16.7 % of six is 1.002, rounded to 1, so at
        // least 5760 rows must be shown; 50.0 % needs 17280. More rows than that are allowed,
        // since the check is a lower bound.
        EXPECT_LE(std::lround(share * 6 / 100) * 5760, rows) << at->str();
    }
    EXPECT_EQ(Count("FREQ"), "34560");
}

TEST_F(InsightsDataRun, BidOfferDataOfOneDate) {
    FakeInsightsApi insights([](const InsightsCall&) { return Json(BodBody()); });

    DataRunOutcome run = RunData("BOD", "2024-05-01", "2024-05-01");

    ASSERT_EQ(run.status, 0) << run.console << run.errors;
    // The fake answers any request with the same body, so the recorded call is what shows that one
    // request, to the right path, covered the whole date.
    ASSERT_EQ(insights.Calls().size(), 1u);
    EXPECT_EQ(insights.Calls()[0].target,
              "/datasets/BOD?from=2024-05-01&to=2024-05-01&settlementPeriodFrom=1"
              "&settlementPeriodTo=50&format=json");
    EXPECT_EQ(Count("BOD"), "6");
    // Checks how the answer's names and times are mapped: bmUnit becomes bmUnitID, pairId becomes
    // bidOfferPairNumber, and timeFrom 23:00Z on 30 April becomes 00:00 on 1 May.
    EXPECT_EQ(
        database_->Query("SELECT \"settlementDate\", \"settlementPeriod\", \"bmUnitID\", "
                         "\"ngcBMUnitName\", \"timeFrom\", \"timeTo\", \"bidOfferPairNumber\", "
                         "\"bidOfferLevelFrom\"::text, \"bidPrice\"::text, \"offerPrice\"::text, "
                         "\"activeFlag\", \"RecordType\" FROM \"BOD\" WHERE \"bmUnitID\" = 'E_C-2' "
                         "ORDER BY \"settlementPeriod\""),
        (Rows{{"2024-05-01", "1", "E_C-2", "C-2", "2024-05-01 00:00:00", "2024-05-01 00:30:00",
               "-1", "-50", "-12.34", "0", "Y", "BOD"},
              {"2024-05-01", "2", "E_C-2", "C-2", "2024-05-01 00:30:00", "2024-05-01 01:00:00",
               "-1", "-50", "-12.34", "0", "Y", "BOD"}}));
}

TEST_F(InsightsDataRun, PhysicalDataOfOneDateFillsEveryTableOfTheService) {
    FakeInsightsApi insights(PhysicalAnswer);

    DataRunOutcome run = RunData("PHYBMDATA", "2024-05-01", "2024-05-01");

    ASSERT_EQ(run.status, 0) << run.console << run.errors;
    std::vector<std::string> targets;
    for (const InsightsCall& call : insights.Calls()) {
        targets.push_back(call.target);
    }
    const std::string periods =
        "?from=2024-05-01&to=2024-05-01&settlementPeriodFrom=1"
        "&settlementPeriodTo=50";
    // The vectors are compared in order, which holds because one request is in flight at a time.
    // The stream paths are asked for without a format parameter.
    EXPECT_EQ(targets, (std::vector<std::string>{
                           "/datasets/BOALF/stream" + periods,
                           "/datasets/MELS" + periods + "&format=json",
                           "/datasets/MILS" + periods + "&format=json",
                           "/datasets/QPN/stream" + periods,
                           "/datasets/PN/stream" + periods,
                       }));
    // The real samples hold 300 items each. Seven acceptances hold minutes of two periods and
    // are stored under both (four more end on the second's boundary); two acceptances over the
    // same minutes are both kept. MILS units without a bmUnit are keyed by their National Grid
    // name.
    EXPECT_EQ(Count("BOALF"), "307");
    EXPECT_EQ(Count("MILS"), "300");
    EXPECT_EQ(Count("MELS"), "2");
    EXPECT_EQ(Count("QPN"), "2");
    EXPECT_EQ(Count("PN"), "2");
    EXPECT_EQ(database_->Query("SELECT \"timeFrom\", \"pnLevelFrom\"::text, \"pnLevelTo\"::text, "
                               "\"RecordType\" FROM \"PN\" ORDER BY 1"),
              (Rows{{"2024-05-01 00:00:00", "10", "15", "PN"},
                    {"2024-05-01 00:30:00", "20", "25", "PN"}}));
    // The record type is MIL although the table is MILS. Period 25 is the half hour from 12:00 to
    // 12:30 in clock time, after 24 half hours of the morning.
    EXPECT_EQ(database_->Query("SELECT \"RecordType\", \"milLevelFrom\"::text, \"timeFrom\" FROM "
                               "\"MILS\" WHERE \"bmUnitID\" = 'E_BURWB-1' AND "
                               "\"settlementPeriod\" = 25 AND \"timeTo\" = '2024-05-01 12:30:00'"),
              (Rows{{"MIL", "-37", "2024-05-01 12:00:00"}}));
    // 00:59 lies in period 2, which runs from 00:30 to 01:00. A single row is expected, so this
    // part of the acceptance must not be stored under period 3 as well.
    EXPECT_EQ(database_->Query(
                  "SELECT \"settlementPeriod\", \"acceptanceTime\", \"soFlag\", "
                  "\"deemedBidOfferFlag\" FROM \"BOALF\" WHERE \"bmUnitID\" = 'T_SGRWO-1' AND "
                  "\"bidOfferAcceptanceNumber\" = 6182 AND \"timeFrom\" = '2024-05-02 00:59:00' "
                  "ORDER BY 1"),
              (Rows{{"2", "2024-05-02 00:22:00", "F", "F"}}));
    EXPECT_EQ(database_->Query("SELECT \"ngcBMUnitName\" FROM \"MILS\" WHERE \"bmUnitID\" = "
                               "'RUSHB-1'"),
              (Rows{{"RUSHB-1"}}));
}

TEST_F(InsightsDataRun, FuelItemsArePivotedIntoOneRowPerTime) {
    FakeInsightsApi insights(FuelAnswer);

    DataRunOutcome run = RunData("FUELINST", "2024-01-15", "2024-01-15");

    ASSERT_EQ(run.status, 0) << run.console << run.errors;
    EXPECT_EQ(insights.Calls().at(0).target,
              "/datasets/FUELINST?settlementDateFrom=2024-01-15&settlementDateTo=2024-01-15"
              "&format=json");
    EXPECT_TRUE(Contains(run.console, "FUELINST BIOGAS has no column: its values are not stored"))
        << run.console;
    // The five items of a publish time become one row, with each fuel in its own column. Coal had
    // no item and is expected as 0, not null. In January UK time equals UTC, so 11:05Z stays
    // 11:05.
    EXPECT_EQ(
        database_->Query(
            "SELECT \"startTimeOfHalfHrPeriod\", \"settlementPeriod\", "
            "\"publishingPeriodCommencingTime\", \"ccgt\"::text, \"wind\"::text, "
            "\"nuclear\"::text, \"intfr\"::text, \"coal\"::text FROM \"FUELINST\" ORDER BY 3"),
        (Rows{{"2024-01-15", "23", "2024-01-15 11:05:00", "9120", "11002", "4511", "1500", "0"},
              {"2024-01-15", "23", "2024-01-15 11:10:00", "9120", "11002", "4511", "1500", "0"}}));
}

TEST_F(InsightsDataRun, AThrottledRequestWaitsForRetryAfter) {
    // Declared before the fake, whose rule refers to it, so that it outlives the fake.
    int answered = 0;
    FakeInsightsApi insights([&answered](const InsightsCall& call) {
        // The count goes up with each call, so the first request is turned away with a Retry-After
        // of one second and the repeated one gets the readings.
        return answered++ == 0 ? InsightsAnswer{429, "{}", "1"} : FreqAnswer(call);
    });

    const auto start = std::chrono::steady_clock::now();
    DataRunOutcome run = RunData("FREQ", "2026-10-14", "2026-10-14");

    ASSERT_EQ(run.status, 0) << run.console << run.errors;
    // The time also covers the program's start and its database work, so it is checked as a lower
    // bound.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(insights.Calls().size(), 2u);
    EXPECT_TRUE(Contains(run.errors, "error status was 429 instead of 200; trying again in 1 s"))
        << run.errors;
    EXPECT_EQ(Count("FREQ"), "8");
}

TEST_F(InsightsDataRun, AServerFaultFourTimesEndsTheRun) {
    FakeInsightsApi insights([](const InsightsCall&) { return InsightsAnswer{500, "{}", {}}; });

    DataRunOutcome run = RunData("FREQ", "2026-10-14", "2026-10-14");

    ASSERT_EQ(run.status, 1) << run.console << run.errors;
    // One first try and three repeats. The waits double, 1 + 2 + 4 = 7 seconds in all, which
    // leaves the run well inside its limit of 60 seconds.
    EXPECT_EQ(insights.Calls().size(), 4u);
    for (const char* wait : {"in 1 s", "in 2 s", "in 4 s"}) {
        EXPECT_TRUE(Contains(run.errors, std::string("error status was 500 instead of 200; trying "
                                                     "again ") +
                                             wait))
            << run.errors;
    }
    // The last failure is reported with the dataset and the full request target, and ends without
    // the \"trying again\" part of the earlier ones.
    EXPECT_TRUE(Contains(run.errors,
                         " error extracting data from ELEXON: error extracting data for: FREQ: "
                         "GET /datasets/FREQ?measurementDateTimeFrom=2026-10-13T23:00:00Z"
                         "&measurementDateTimeTo=2026-10-14T23:00:00Z&format=json: error status "
                         "was 500 instead of 200\n"))
        << run.errors;
}

TEST_F(InsightsDataRun, ABodyThatIsNotJsonEndsTheRun) {
    // The page comes with status 200, so the run gets past the status check and fails in parsing.
    FakeInsightsApi insights(
        [](const InsightsCall&) { return Json("<html><body>Service Unavailable</body></html>"); });

    DataRunOutcome run = RunData("FREQ", "2026-10-14", "2026-10-14");

    ASSERT_EQ(run.status, 1) << run.console << run.errors;
    // The match stops after \"JSON: \", so the detail that follows is not tied to a certain
    // wording.
    EXPECT_TRUE(Contains(run.errors,
                         " error parsing data: Insights dataset FREQ: the body is not "
                         "JSON: "))
        << run.errors;
    EXPECT_EQ(Count("FREQ"), "0");
}

}  // namespace
}  // namespace tarnwick::testing
