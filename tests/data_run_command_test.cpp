// The `run` command's driver called in this process: a run against the fake Insights API on the
// loopback port of test builds, into a database of the test's own on the server the PG* variables
// name.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/data_run_command.hpp"
#include "support/updates/update_service.hpp"
#include "tests/insights_run_fixture.hpp"
#include "tests/support/fakes/fake_insights_api.hpp"

namespace tarnwick::testing {
namespace {

using namespace std::chrono;
using Rows = std::vector<std::vector<std::string>>;

class DataRunCommand : public DatabaseTest {
  protected:
    // A run of FREQ over the 14 and 15 October 2026, as the command line would have validated it.
    CliArgs FreqRun() const {
        const DbOptions db = database_->Options();
        CliArgs args;
        args.Source = DataSource::insights;
        args.ServiceName = "FREQ";
        args.ServiceNames = {"FREQ"};
        args.DbHost = db.host;
        args.DbUser = db.user;
        args.DbPassword = db.password;
        args.DbName = db.dbname;
        args.DbPort = db.port;
        args.StartSettlementDate = sys_days{2026y / October / 14};
        args.EndSettlementDate = sys_days{2026y / October / 16};
        args.NoPasswordPrompt = true;
        args.Parallel = 1;
        return args;
    }

    const UpdateService no_updates_{"", "v0.0.0", "tarnwick"};
};

TEST_F(DataRunCommand, StoresTheRowsAndEntersEachDateInTheLedger) {
    if (IsSkipped()) {
        return;
    }
    FakeInsightsApi insights([](const InsightsCall&) {
        return InsightsAnswer{200, InsightsSample("datasets-FREQ-2026-10-14T19-54.json"), {}};
    });

    const Status ran = RunDataCommand(FreqRun(), no_updates_);

    ASSERT_TRUE(ran) << ran.error().text();
    EXPECT_EQ(insights.Calls().size(), 2u);
    EXPECT_EQ(database_->Scalar("SELECT count(*) FROM \"FREQ\""), "8");
    EXPECT_EQ(database_->Query("SELECT record_type, settlement_date::text FROM tarnwick_loads "
                               "ORDER BY 2"),
              (Rows{{"FREQ", "2026-10-14"}, {"FREQ", "2026-10-15"}}));
}

TEST_F(DataRunCommand, AFailureIsReturnedWithItsStepsWords) {
    if (IsSkipped()) {
        return;
    }
    CliArgs args = FreqRun();
    args.DbName = database_->name() + "_absent";

    const Status ran = RunDataCommand(args, no_updates_);

    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error().text().rfind("Error connecting to Database: ", 0), 0u)
        << ran.error().text();
}

}  // namespace
}  // namespace tarnwick::testing
