// What the built program stores from Insights answers and what it tells the user on the way: a
// data run on a pseudo-terminal against the fake Insights API and update service on the loopback
// ports of test builds, into a database of the test's own on the server the PG* variables name.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "tests/insights_run_fixture.hpp"
#include "tests/pty_process.hpp"
#include "tests/support/fakes/fake_insights_api.hpp"

namespace tarnwick::testing {
namespace {

using namespace std::chrono_literals;
using Rows = std::vector<std::vector<std::string>>;

class InsightsRowsRun : public InsightsRunFixture {
  protected:
    DataRunOutcome RunData(const std::string& service, const std::string& from,
                           const std::string& to,
                           const std::function<void(PtyProcess&)>& meanwhile = nullptr) {
        return RunInsights(service, from, to, 60s, meanwhile);
    }
};

// Generation of the given fuel types for period 1 of 13 February 2024, a /datasets/FUELINST answer.
std::string FuelItems(const std::vector<std::string>& fuel_types) {
    std::string items;
    for (const std::string& fuel : fuel_types) {
        items += std::string(items.empty() ? "" : ",") +
                 R"({"dataset":"FUELINST","publishTime":"2024-02-13T00:00:00Z",)"
                 R"("startTime":"2024-02-12T23:55:00Z","settlementDate":"2024-02-13",)"
                 R"("settlementPeriod":1,"fuelType":")" +
                 fuel + R"(","generation":7})";
    }
    return R"({"data":[)" + items + "]}";
}

// A FUELINST table made before Viking Link and Greenlink gets their columns; fuel types a server
// names that have no column are shown on lines of their own, escaped, cut and at most twenty.
TEST_F(InsightsRowsRun, NewInterconnectorColumnsAndUnknownFuelTypesOnTheirOwnLines) {
    int calls = 0;
    std::promise<void> names_shown;
    std::shared_future<void> names_were_shown = names_shown.get_future().share();
    std::vector<std::string> hostile = {"CCGT", "INTVKL", "\\u001b[2J\\u001b[HBIO\\r\\nGAS"};
    for (int i = 1; i <= 24; ++i) {
        hostile.push_back("NEW" + std::to_string(i) + std::string(100, 'Z'));
    }
    FakeInsightsApi insights([&](const InsightsCall& call) {
        if (call.path != "/datasets/FUELINST") {
            return InsightsAnswer{404, "{}", {}};
        }
        switch (calls++) {
            case 0:
                return InsightsAnswer{200, R"({"data":[]})", {}};
            case 1:
                return InsightsAnswer{
                    200,
                    R"({"data":)" +
                        InsightsSample("datasets-FUELINST-stream-2024-02-12T17-50.json") + "}",
                    {}};
            default:
                return InsightsAnswer{200, FuelItems(hostile), {}};
        }
    });

    DataRunOutcome first = RunData("FUELINST", "2024-02-11", "2024-02-11");
    ASSERT_EQ(first.status, 0) << first.console << first.errors;
    database_->Query("ALTER TABLE \"FUELINST\" DROP COLUMN intvkl, DROP COLUMN intgrnl");

    DataRunOutcome run = RunData("FUELINST", "2024-02-12", "2024-02-14", [&](PtyProcess& program) {
        program.Console().WaitFor("NEW19");
        names_shown.set_value();
    });

    ASSERT_EQ(run.status, 0) << run.console << run.errors;
    EXPECT_EQ(database_->Query("SELECT \"publishingPeriodCommencingTime\", intvkl::text, "
                               "intgrnl::text, ccgt::text FROM \"FUELINST\" ORDER BY 1"),
              (Rows{{"2024-02-12 17:50:00", "-790", "0", "15842"},
                    {"2024-02-13 00:00:00", "7", "0", "7"}}));
    EXPECT_EQ(database_->Scalar("SELECT data_type FROM information_schema.columns WHERE "
                                "table_name = 'FUELINST' AND column_name = 'intgrnl'"),
              "numeric");

    EXPECT_EQ(run.console.find("\x1b[2J"), std::string::npos) << run.console;
    EXPECT_EQ(run.console.find("%FUELINST"), std::string::npos) << run.console;
    std::vector<std::string> named;
    for (std::size_t at = run.console.find("FUELINST "); at != std::string::npos;
         at = run.console.find("FUELINST ", at + 1)) {
        const std::size_t end = run.console.find("\r\n", at);
        const std::string line = run.console.substr(at, end - at);
        if (line.find("has no column") == std::string::npos) {
            continue;
        }
        const std::string before = run.console.substr(at - 3, 3);
        EXPECT_TRUE(before.ends_with("\r\n") || before == "\x1b[s") << "inside a line:\n"
                                                                    << run.console;
        named.push_back(line);
    }
    ASSERT_EQ(named.size(), 20u) << run.console;
    EXPECT_EQ(named[0],
              "FUELINST \\x1b[2J\\x1b[HBIO\\r\\nGAS has no column: its values are not stored");
    EXPECT_EQ(named[1], "FUELINST NEW1" + std::string(60, 'Z') +
                            "... has no column: its values are not stored");
    EXPECT_NE(run.console.find("\r\nand 5 more categories without a column: their values are not "
                               "stored\r\n"),
              std::string::npos)
        << run.console;
}

// Run rates whose elbows come as doubles, and notices to deliver listed newest first (the real
// NTB answer), through a DYNBMDATA run: the run ends 0, a true fraction is rounded and named, and
// the latest change of a period is the one stored, also after a second run.
TEST_F(InsightsRowsRun, DynamicParametersKeepTheLatestChangeAndWholeNumbers) {
    FakeInsightsApi insights([](const InsightsCall& call) {
        if (call.path.starts_with("/datasets/NTB")) {
            return InsightsAnswer{200, InsightsSample("datasets-NTB-stream-2024-05-01.json"), {}};
        }
        if (call.path == "/datasets/RURE") {
            return InsightsAnswer{
                200,
                R"({"data":[{"dataset":"RURE","settlementDate":"2024-05-01","settlementPeriod":3,)"
                R"("time":"2024-05-01T00:00:00Z","rate1":5.5,"elbow2":150.0,"rate2":2.5,)"
                R"("elbow3":150.4,"rate3":1,"nationalGridBmUnit":"RUSHB-1","bmUnit":null}]})",
                {}};
        }
        return InsightsAnswer{200, R"({"data":[]})", {}};
    });

    for (int run = 1; run <= 2; ++run) {
        DataRunOutcome outcome = RunData("DYNBMDATA", "2024-05-01", "2024-05-01");
        ASSERT_EQ(outcome.status, 0) << outcome.console << outcome.errors;
        EXPECT_NE(
            outcome.console.find("RURE elbow3 150.4 is not a whole number: stored as 150\r\n"),
            std::string::npos)
            << outcome.console;
        EXPECT_EQ(database_->Query("SELECT \"bmUnitID\", \"runUpElbow2\"::text, "
                                   "\"runUpElbow3\"::text, \"runUpRate1\"::text FROM \"RURE\""),
                  (Rows{{"RUSHB-1", "150", "150", "5.5"}}));
        EXPECT_EQ(database_->Query("SELECT \"effectiveTime\" FROM \"NDB\" WHERE \"bmUnitID\" = "
                                   "'T_PEMB-11' AND \"settlementPeriod\" = 10"),
                  (Rows{{"2024-05-01 04:58:00"}}))
            << "run " << run;
        EXPECT_EQ(database_->Scalar("SELECT count(*) FROM \"NDB\""), "15");
    }
}

// The real FREQ readings over the clock change of 26 October 2025 with the readings of the
// repeated half hour after 01:00Z added before them, newest first as the API lists them: the
// later instant of each repeated clock time is the row.
TEST_F(InsightsRowsRun, TheRepeatedHourKeepsTheLaterInstant) {
    std::string real = InsightsSample("datasets-FREQ-2025-10-26T00-45_01-15.json");
    std::string repeated;
    for (int second = 59 * 60 + 45; second >= 45 * 60; second -= 15) {
        repeated += R"({"dataset":"FREQ","measurementTime":"2025-10-26T01:)" +
                    std::string(second / 60 < 10 ? "0" : "") + std::to_string(second / 60) + ":" +
                    std::string(second % 60 < 10 ? "0" : "") + std::to_string(second % 60) +
                    R"(Z","frequency":51.5},)";
    }
    const std::string body = R"({"data":[)" + repeated + real.substr(real.find('[') + 1);
    FakeInsightsApi insights([&](const InsightsCall& call) {
        return call.path == "/datasets/FREQ" ? InsightsAnswer{200, body, {}}
                                             : InsightsAnswer{404, "{}", {}};
    });

    DataRunOutcome run = RunData("FREQ", "2025-10-26", "2025-10-26");

    ASSERT_EQ(run.status, 0) << run.console << run.errors;
    EXPECT_EQ(database_->Scalar("SELECT count(*) FROM \"FREQ\""), "121");
    EXPECT_EQ(database_->Query("SELECT \"spotTime\", frequency::text FROM \"FREQ\" WHERE "
                               "\"spotTime\" IN ('01:15:00', '01:44:45', '01:45:00', '01:59:45') "
                               "ORDER BY 1"),
              (Rows{{"01:15:00", "49.981"}, {"01:45:00", "51.5"}, {"01:59:45", "51.5"}}));
}

}  // namespace
}  // namespace tarnwick::testing
