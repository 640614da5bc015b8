/*
 * Runs the ledger and the status report against a real PostgreSQL server, and the date range texts
 * without one. The fixture gives each database test a TestDatabase and a session on it. The code
 * under test works through the session, while results are mostly read back through the database
 * helper, so a write is checked by a separate query. Loads are entered directly with RecordLoad,
 * or through LoadLedgerWriter where a date has several responses.
 */
#include "loading/db/load_ledger.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "loading/db/load_status.hpp"
#include "loading/db/table_creation.hpp"
#include "tests/support/test_database.hpp"

namespace tarnwick {
namespace {

using namespace std::chrono;
using Rows = std::vector<std::vector<std::string>>;

class LoadLedgerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TARNWICK_REQUIRE_PG_SERVER(server);
        database_.emplace(server);
        SessionOptions options;
        options.log_sink = [](std::string_view) {};
        auto session = DbSession::Open(database_->Options(), options);
        ASSERT_TRUE(session) << session.error().text();
        db_ = std::move(*session);
    }

    void Load(std::string_view recordType, year_month_day day, std::string_view source,
              std::int64_t rows) {
        // A failed ASSERT in a helper leaves only the helper; the calling test goes on, with the
        // failure recorded.
        ASSERT_TRUE(RecordLoad(*db_, LoadEntry{recordType, sys_days{day}, source, rows}).ok());
    }

    // Declared before the session so that it is destroyed after it: members go in reverse order,
    // and the session closes while its database still exists.
    std::optional<testing::TestDatabase> database_;
    std::unique_ptr<DbSession> db_;
};

TEST_F(LoadLedgerTest, ALoadIsWrittenOnceAndUpdatedInPlaceWhenRepeated) {
    ASSERT_TRUE(CreateLoadLedger(*db_).ok());
    ASSERT_TRUE(CreateLoadLedger(*db_).ok()) << "a second run finds the table made";

    Load("FREQ", 2024y / May / 1, "insights", 5760);
    Load("FREQ", 2024y / May / 1, "bmrs", 100);
    const std::string firstLoad =
        database_->Scalar("SELECT loaded_at FROM tarnwick_loads WHERE source = 'insights'");
    // Same type, date and source with another count: 5761 must replace 5760, not add to it, and
    // the "bmrs" row must keep its 100.
    Load("FREQ", 2024y / May / 1, "insights", 5761);

    EXPECT_EQ(
        database_->Query("SELECT record_type, settlement_date::text, source, "
                         "rows_stored::text FROM tarnwick_loads ORDER BY source"),
        (Rows{{"FREQ", "2024-05-01", "bmrs", "100"}, {"FREQ", "2024-05-01", "insights", "5761"}}));
    // The comparison allows equality, since two loads close together may get the same timestamp.
    EXPECT_EQ(database_->Scalar("SELECT loaded_at >= '" + firstLoad +
                                "' FROM tarnwick_loads WHERE source = 'insights'"),
              "t");
}

TEST_F(LoadLedgerTest, ADateOfSeveralResponsesIsEnteredOnceAllAreStoredWithAllTheirRows) {
    ASSERT_TRUE(CreateLoadLedger(*db_).ok());
    LoadLedgerWriter ledger(*db_, "insights");
    // Clocks in Great Britain go back on this day, so it has 25 hours. At 240 rows an hour that is
    // 5760 for the first 24 and 240 for the last.
    const sys_days longDay = 2024y / October / 27;

    ASSERT_TRUE(ledger.Stored("FREQ", longDay, 2, 5760).ok());
    // Another date arrives while the long day is still open. It expects one response and is
    // written at once, which shows that the counts are kept apart by date.
    ASSERT_TRUE(ledger.Stored("FREQ", sys_days{2024y / October / 28}, 1, 5760).ok());
    EXPECT_EQ(database_->Query("SELECT settlement_date::text FROM tarnwick_loads"),
              (Rows{{"2024-10-28"}}))
        << "the first window alone leaves the long day to be fetched again";

    ASSERT_TRUE(ledger.Stored("FREQ", longDay, 2, 240).ok());
    EXPECT_EQ(database_->Query("SELECT settlement_date::text, rows_stored::text FROM "
                               "tarnwick_loads ORDER BY 1"),
              (Rows{{"2024-10-27", "6000"}, {"2024-10-28", "5760"}}));
}

TEST_F(LoadLedgerTest, LoadedDatesAreThoseOfTheSourceWithinTheRange) {
    ASSERT_TRUE(CreateLoadLedger(*db_).ok());
    // 1 and 3 May lie on the ends of the range and must be found; 30 April and 4 May lie one day
    // outside. 2 May is inside but belongs to the other source.
    Load("FREQ", 2024y / April / 30, "insights", 1);
    Load("FREQ", 2024y / May / 1, "insights", 1);
    Load("BOD", 2024y / May / 3, "insights", 1);
    Load("BOD", 2024y / May / 4, "insights", 1);
    Load("BOD", 2024y / May / 2, "bmrs", 1);

    Result<LoadedDates> loaded =
        ReadLoadedDates(*db_, "insights", sys_days{2024y / May / 1}, sys_days{2024y / May / 3});

    ASSERT_TRUE(loaded) << loaded.error().text();
    EXPECT_EQ(*loaded, (LoadedDates{{"BOD", sys_days{2024y / May / 3}},
                                    {"FREQ", sys_days{2024y / May / 1}}}));
}

TEST_F(LoadLedgerTest, AnEarlierLedgerGetsTheColumnsItLacksAndKeepsItsRows) {
    // This table lacks rows_stored and loaded_at, and the row put into it must survive their being
    // added.
    database_->Query(
        "CREATE TABLE tarnwick_loads (record_type text NOT NULL, settlement_date date NOT NULL, "
        "source text NOT NULL, PRIMARY KEY (record_type, settlement_date, source))");
    database_->Query("INSERT INTO tarnwick_loads VALUES ('BOD', '2024-05-01', 'insights')");

    ASSERT_TRUE(CreateLoadLedger(*db_).ok());

    // PostgreSQL appends new columns at the end, so this order also shows that they were added in
    // list order.
    EXPECT_EQ(database_->Scalar("SELECT string_agg(column_name, ',' ORDER BY ordinal_position) "
                                "FROM information_schema.columns WHERE table_name = "
                                "'tarnwick_loads'"),
              "record_type,settlement_date,source,rows_stored,loaded_at");
    // The old row has nulls in the new columns. Loading its date again must hit the same primary
    // key and fill them, leaving one row.
    Load("BOD", 2024y / May / 1, "insights", 7);
    EXPECT_EQ(database_->Scalar("SELECT count(*) FROM tarnwick_loads"), "1");
}

TEST_F(LoadLedgerTest, StatusShowsRowsRangesGapsAndTheLastLoad) {
    ASSERT_TRUE(CreateAllRawTables(*db_).ok());
    ASSERT_TRUE(CreateLoadLedger(*db_).ok());
    // Two rows go into the data table, while the FREQ ledger entries below claim seven in total.
    // The report must show 2, the count from the table itself.
    database_->Query(
        "INSERT INTO \"FREQ\" (\"reportSnapshotTime\", \"spotTime\") VALUES ('2024-05-01', "
        "'00:00:15'), ('2024-05-01', '00:00:30')");
    for (year_month_day day : {2024y / May / 1, 2024y / May / 2, 2024y / May / 4, 2024y / May / 7,
                               2024y / May / 8, 2024y / May / 9}) {
        Load("FREQ", day, "insights", 1);
    }
    // This date from the other source closes the hole between 2 and 4 May, so only 5 and 6 May
    // remain as a gap.
    Load("FREQ", 2024y / May / 3, "bmrs", 1);
    // A load that stored no rows still counts as loaded.
    Load("MILS", 2024y / May / 1, "insights", 0);
    // Fixed times make the report predictable, with one date a day later than the rest to prove
    // that the latest is shown. In December the Great Britain clock equals UTC, so the hour stays
    // 06. MILS keeps its real load time, which the expected text reads back.
    database_->Query(
        "UPDATE tarnwick_loads SET loaded_at = '2026-12-16 06:30:04+00' WHERE record_type = "
        "'FREQ' AND settlement_date = '2024-05-09'");
    database_->Query(
        "UPDATE tarnwick_loads SET loaded_at = '2026-12-15 06:30:04+00' WHERE record_type = "
        "'FREQ' AND settlement_date <> '2024-05-09'");

    Result<std::string> report = LoadStatusReport(*db_);

    ASSERT_TRUE(report) << report.error().text();
    // The dates of both sources count; the last load is on the Great Britain clock.
    EXPECT_EQ(*report,
              "FREQ: 2 rows in FREQ; loaded 2024-05-01..2024-05-04, 2024-05-07..2024-05-09; "
              "gaps 2024-05-05..2024-05-06; last load 2026-12-16 06:30:04\n"
              "MILS: 0 rows in MILS; loaded 2024-05-01; gaps none; last load " +
                  database_->Scalar("SELECT to_char(loaded_at AT TIME ZONE 'Europe/London', "
                                    "'YYYY-MM-DD HH24:MI:SS') FROM tarnwick_loads WHERE "
                                    "record_type = 'MILS'") +
                  "\n");
}

TEST_F(LoadLedgerTest, StatusOfADatabaseWithoutLedgerCreatesNothing) {
    Result<std::string> report = LoadStatusReport(*db_);

    ASSERT_TRUE(report) << report.error().text();
    EXPECT_EQ(*report, "no loads recorded: the database has no table tarnwick_loads\n");
    // Asking for the status must not create the ledger as a side effect.
    EXPECT_EQ(database_->Scalar("SELECT count(*) FROM information_schema.tables WHERE "
                                "table_schema = 'public'"),
              "0");
}

TEST(DayRangesText, ConsecutiveDaysBecomeRanges) {
    struct Case {
        std::vector<sys_days> days;
        const char* ranges;
        const char* gaps;
    };
    const sys_days may1{2024y / May / 1};
    // Days are numbered from 1 May, so day(32) is 1 June and the last case crosses a month end.
    const auto day = [&](int n) { return may1 + days{n - 1}; };
    const Case cases[] = {
        {{}, "", ""},
        {{day(1)}, "2024-05-01", ""},
        {{day(1), day(2), day(3)}, "2024-05-01..2024-05-03", ""},
        {{day(1), day(3)}, "2024-05-01, 2024-05-03", "2024-05-02"},
        {{day(1), day(2), day(5), day(7), day(8)},
         "2024-05-01..2024-05-02, 2024-05-05, "
         "2024-05-07..2024-05-08",
         "2024-05-03..2024-05-04, 2024-05-06"},
        {{day(31), day(32)}, "2024-05-31..2024-06-01", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DayRangesText(c.days), c.ranges);
        // A gap needs a loaded day on both sides, so an empty list and a single day have none.
        EXPECT_EQ(DayRangesText(MissingDays(c.days)), c.gaps) << c.ranges;
    }
}

}  // namespace
}  // namespace tarnwick
