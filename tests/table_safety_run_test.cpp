// Whole data runs of the built program from the Insights API where the database side is what
// matters: values the server's text cannot hold, rows that share a minute, and a table whose key
// is not the one the program writes by. The fake Insights API answers on the loopback port of
// test builds and the rows land in a database of the test's own.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/fake_insights_api.hpp"
#include "tests/insights_run_fixture.hpp"
#include "tests/pty_process.hpp"

namespace tarnwick::testing {
namespace {

using namespace std::chrono_literals;
using Rows = std::vector<std::vector<std::string>>;

class TableSafetyRun : public InsightsRunFixture {
  protected:
    DataRunOutcome RunData(const std::string& service, const std::string& date) {
        return RunInsights(service, date, date);
    }
};

TEST_F(TableSafetyRun, AWarningWithANulIsStoredWholeBesideAnotherOfTheSameMinute) {
    FakeInsightsApi insights([](const InsightsCall&) {
        return InsightsAnswer{
            200,
            R"({"data":[{"dataset":"SYSWARN","publishTime":"2024-05-01T10:00:05Z",)"
            R"("warningText":"NRAPM a\u0000b"},{"dataset":"SYSWARN",)"
            R"("publishTime":"2024-05-01T10:00:40Z","warningText":"EMN"}]})",
            {}};
    });

    DataRunOutcome run = RunData("SYSWARN", "2024-05-01");

    ASSERT_EQ(run.status, 0) << run.console << run.errors;
    EXPECT_TRUE(Contains(run.console, "SYSWARN warningText held a NUL character: stored as U+FFFD"))
        << run.console;
    EXPECT_EQ(database_->Query("SELECT \"warningDateTime\", \"warningText\" FROM \"SYSWARN\" "
                               "ORDER BY octet_length(\"warningText\")"),
              (Rows{{"2024-05-01 11:00", "EMN"}, {"2024-05-01 11:00", "NRAPM a\uFFFDb"}}));
}

TEST_F(TableSafetyRun, ATableWithoutTheKeyItNeedsIsRefusedBeforeAnyRequest) {
    database_->Query("CREATE TABLE \"FREQ\" (\"reportSnapshotTime\" text, \"spotTime\" text)");
    FakeInsightsApi insights([](const InsightsCall&) { return InsightsAnswer{200, "[]", {}}; });

    DataRunOutcome run = RunData("FREQ", "2024-05-01");

    ASSERT_EQ(run.status, 1) << run.console << run.errors;
    EXPECT_TRUE(Contains(run.errors,
                         " Error creating the Database tables: table \"FREQ\" has no primary "
                         "key; this program needs (reportSnapshotTime, spotTime)\n"))
        << run.errors;
    EXPECT_TRUE(insights.Calls().empty());
    EXPECT_EQ(database_->Scalar("SELECT count(*) FROM information_schema.tables WHERE "
                                "table_schema = 'public'"),
              "1");
}

}  // namespace
}  // namespace tarnwick::testing
