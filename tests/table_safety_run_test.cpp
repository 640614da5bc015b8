// Whole data runs of the built program from the Insights API where the database side is what
// matters: values the server's text cannot hold, rows that share a minute, and a table whose key
// is not the one the program writes by. The fake Insights API answers on the loopback port of
// test builds and the rows land in a database of the test's own.

#include <gtest/gtest.h>

#include <chrono>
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

// A user's own table named as the load ledger is neither altered nor written: the run names it
// and what differs before any request, and makes no table.
TEST_F(TableSafetyRun, AUsersTableNamedAsTheLedgerIsLeftUnchangedAndNamedBeforeAnyRequest) {
    struct Case {
        std::string made;
        std::string differs;
    };
    const Case cases[] = {
        {"CREATE TABLE tarnwick_loads (id serial PRIMARY KEY, note text)",
         "its column \"id\" is none of the ledger's (\"record_type\", \"settlement_date\", "
         "\"source\", \"rows_stored\", \"loaded_at\", \"complete\")"},
        {"CREATE TABLE tarnwick_loads (record_type text, settlement_date date, source text)",
         "it has no primary key, where the ledger has the primary key (\"record_type\", "
         "\"settlement_date\", \"source\")"},
        {"CREATE TABLE tarnwick_loads (record_type integer, settlement_date date, source text, "
         "PRIMARY KEY (record_type, settlement_date, source))",
         "its column \"record_type\" is \"integer\", where the ledger's is text"},
    };
    FakeInsightsApi insights([](const InsightsCall&) { return InsightsAnswer{200, "[]", {}}; });
    const std::string shape =
        "SELECT string_agg(column_name || ' ' || data_type || ' ' || is_nullable, ', ' ORDER BY "
        "ordinal_position) FROM information_schema.columns WHERE table_name = 'tarnwick_loads'";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.made);
        database_->Query("DROP TABLE IF EXISTS tarnwick_loads");
        database_->Query(c.made);
        const std::string before = database_->Scalar(shape);

        DataRunOutcome run = RunData("FREQ", "2024-05-01");

        ASSERT_EQ(run.status, 1) << run.console << run.errors;
        EXPECT_TRUE(Contains(run.errors,
                             " Error creating the Database tables: table \"tarnwick_loads\" is "
                             "not this program's load ledger and is left as it is: " +
                                 c.differs + "\n"))
            << run.errors;
        EXPECT_TRUE(insights.Calls().empty());
        EXPECT_EQ(database_->Scalar(shape), before);
        EXPECT_EQ(database_->Scalar("SELECT count(*) FROM information_schema.tables WHERE "
                                    "table_schema = 'public'"),
                  "1");
    }
}

}  // namespace
}  // namespace tarnwick::testing
