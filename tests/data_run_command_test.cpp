// The `run` command's driver called in this process: a run against the fake Insights API on the
// loopback port of test builds, into a database of the test's own on the server the PG* variables
// name.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/data_run_command.hpp"
#include "app/updates/update_service.hpp"
#include "tests/insights_run_fixture.hpp"
#include "tests/support/fakes/fake_insights_api.hpp"

namespace tarnwick::testing {
namespace {

using namespace std::chrono;
using Rows = std::vector<std::vector<std::string>>;

class DataRunCommand : public DatabaseTest {
  protected:
    // A run of FREQ over the 14 and 15 October 2026, as the command line would have validated it.
    RunRequest FreqRun() const {
        return RunRequest{.source = DataSource::insights,
                          .tables = TableFamily::legacy,
                          .services = {"FREQ"},
                          .first_date = sys_days{2026y / October / 14},
                          .last_date = sys_days{2026y / October / 15},
                          .db = database_->Options(),
                          .api_key = "",
                          .parallel = 1,
                          .missing = false,
                          .prompt = false};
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
    RunRequest request = FreqRun();
    request.db.dbname = database_->name() + "_absent";

    const Status ran = RunDataCommand(request, no_updates_);

    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error().text().rfind("Error connecting to Database: ", 0), 0u)
        << ran.error().text();
}

}  // namespace
}  // namespace tarnwick::testing
