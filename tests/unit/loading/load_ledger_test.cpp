/*
 * Exercises the table tarnwick_loads, which records for each record type, settlement date and
 * source how many rows were stored and whether the date is complete. CreateLoadLedger makes or
 * upgrades the table and has to run before loads are entered, either directly with RecordLoad or
 * through LoadLedgerWriter, which waits for all responses of a date. ReadLoadedDates and
 * LoadStatusReport read the entries back. Each test has its own database and uses two connections:
 * the session under test, and the database helper that prepares and inspects the tables.
 */
#include "loading/load_ledger.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "loading/load_status.hpp"
#include "loading/table_creation.hpp"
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
        // Discards the log, which these tests do not look at.
        options.log_sink = [](std::string_view) {};
        auto session = DbSession::Open(database_->Options(), options);
        ASSERT_TRUE(session) << session.error().text();
        db_ = std::move(*session);
    }

    // Enters a load directly, without the writer's counting of responses. A failed ASSERT leaves
    // only this helper, so the test itself goes on after it.
    void Load(std::string_view record_type, year_month_day day, std::string_view source,
              std::int64_t rows) {
        ASSERT_TRUE(RecordLoad(*db_, LoadEntry{record_type, sys_days{day}, source, rows}).ok());
    }

    // Optional because the database can be made only in SetUp, once the server is known.
    std::optional<testing::TestDatabase> database_;
    // Declared after database_, so the session is destroyed before the database it is connected
    // to.
    std::unique_ptr<DbSession> db_;
};

TEST_F(LoadLedgerTest, ALoadIsWrittenOnceAndUpdatedInPlaceWhenRepeated) {
    ASSERT_TRUE(CheckLoadLedger(*db_).ok()) << "no table is no other table";
    ASSERT_TRUE(CreateLoadLedger(*db_).ok());
    ASSERT_TRUE(CheckLoadLedger(*db_).ok());
    ASSERT_TRUE(CreateLoadLedger(*db_).ok()) << "a second run finds the table made";

    Load("FREQ", 2024y / May / 1, "insights", 5760);
    Load("FREQ", 2024y / May / 1, "bmrs", 100);
    // Remembered as text before the repeat, to show below that the time of loading does not go
    // backwards.
    const std::string first_load =
        database_->Scalar("SELECT loaded_at FROM tarnwick_loads WHERE source = 'insights'");
    // Same record type, date and source as the first load, so the row is updated: 5761 replaces
    // 5760 and is not added to it. The bmrs row differs in its source and keeps its 100.
    Load("FREQ", 2024y / May / 1, "insights", 5761);

    EXPECT_EQ(
        database_->Query("SELECT record_type, settlement_date::text, source, "
                         "rows_stored::text FROM tarnwick_loads ORDER BY source"),
        (Rows{{"FREQ", "2024-05-01", "bmrs", "100"}, {"FREQ", "2024-05-01", "insights", "5761"}}));
    // At least as late, not strictly later, as both loads may get the same time. PostgreSQL
    // returns a bare boolean as "t", whereas a cast to text gives "true".
    EXPECT_EQ(database_->Scalar("SELECT loaded_at >= '" + first_load +
                                "' FROM tarnwick_loads WHERE source = 'insights'"),
              "t");
}

TEST_F(LoadLedgerTest, ADateOfSeveralResponsesIsEnteredOnceAllAreStoredWithAllTheirRows) {
    ASSERT_TRUE(CreateLoadLedger(*db_).ok());
    // The last argument is the time the run began. Now is later than the ends of these October
    // 2024 dates, so they count as complete.
    LoadLedgerWriter ledger(*db_, "insights", floor<seconds>(system_clock::now()));
    // The clocks go back in Great Britain on this date, which makes it 25 hours long: 5760 rows
    // for the first 24 hours and 240 for the last.
    const sys_days long_day = 2024y / October / 27;
    const auto end_of = [](sys_days day) { return sys_seconds{day + days{1}}; };

    // of_dataset says that two responses make up this date, so the first is counted but nothing is
    // entered yet.
    ASSERT_TRUE(
        ledger
            .Stored({.dataset = "FREQ", .date = long_day, .of_dataset = 2}, 5760, end_of(long_day))
            .ok());
    // A single response completes this date, and it is entered at once although the long day is
    // still waiting. The writer keeps its counts per date.
    ASSERT_TRUE(
        ledger
            .Stored({.dataset = "FREQ", .date = sys_days{2024y / October / 28}, .of_dataset = 1},
                    5760, end_of(sys_days{2024y / October / 28}))
            .ok());
    // A BMRS response names no dataset; an answer outside a date walk has no date.
    ASSERT_TRUE(
        ledger.Stored({.date = long_day, .of_date = 1, .of_dataset = 1}, 7, end_of(long_day)).ok());
    // Both answers are accepted without an error, but neither leaves an entry.
    ASSERT_TRUE(ledger.Stored({.dataset = "FREQ", .of_dataset = 1}, 7, end_of(long_day)).ok());
    EXPECT_EQ(database_->Query("SELECT settlement_date::text FROM tarnwick_loads"),
              (Rows{{"2024-10-28"}}))
        << "the first window alone leaves the long day to be fetched again";

    // The second of two responses completes the long day, and the entry gets the sum 5760 + 240 =
    // 6000.
    ASSERT_TRUE(
        ledger.Stored({.dataset = "FREQ", .date = long_day, .of_dataset = 2}, 240, end_of(long_day))
            .ok());
    EXPECT_EQ(database_->Query("SELECT settlement_date::text, rows_stored::text FROM "
                               "tarnwick_loads ORDER BY 1"),
              (Rows{{"2024-10-27", "6000"}, {"2024-10-28", "5760"}}));
}

TEST_F(LoadLedgerTest, LoadedDatesAreThoseOfTheSourceWithinTheRange) {
    ASSERT_TRUE(CreateLoadLedger(*db_).ok());
    Load("FREQ", 2024y / April / 30, "insights", 1);
    Load("FREQ", 2024y / May / 1, "insights", 1);
    Load("BOD", 2024y / May / 3, "insights", 1);
    Load("BOD", 2024y / May / 4, "insights", 1);
    Load("BOD", 2024y / May / 2, "bmrs", 1);

    // Both ends of the range are included. 30 April and 4 May fall outside it, and 2 May is left
    // out because its source is bmrs.
    Result<LoadedDates> loaded =
        ReadLoadedDates(*db_, "insights", sys_days{2024y / May / 1}, sys_days{2024y / May / 3});

    ASSERT_TRUE(loaded) << loaded.error().text();
    EXPECT_EQ(*loaded, (LoadedDates{{"BOD", sys_days{2024y / May / 3}},
                                    {"FREQ", sys_days{2024y / May / 1}}}));
}

// An earlier version's dates count as complete only when loaded after the end of the day after
// them (1 May 2024 ends at 23:00 UTC; 2 May at 23:00 UTC the next day).
TEST_F(LoadLedgerTest, AnEarlierLedgerGetsTheColumnsItLacksAndKeepsItsRows) {
    // A ledger without rows_stored and complete, whose loaded_at may be null.
    database_->Query(
        "CREATE TABLE tarnwick_loads (record_type text NOT NULL, settlement_date date NOT NULL, "
        "source text NOT NULL, loaded_at timestamptz, PRIMARY KEY (record_type, "
        "settlement_date, source))");
    database_->Query(
        "INSERT INTO tarnwick_loads VALUES ('BOD', '2024-05-01', 'insights', "
        "'2024-05-02 23:00:01+00'), ('BOD', '2024-05-02', 'insights', '2024-05-03 12:00+00'), "
        "('FREQ', '2024-05-01', 'insights', NULL)");

    ASSERT_TRUE(CreateLoadLedger(*db_).ok());

    EXPECT_EQ(database_->Scalar("SELECT string_agg(column_name, ',' ORDER BY ordinal_position) "
                                "FROM information_schema.columns WHERE table_name = "
                                "'tarnwick_loads'"),
              "record_type,settlement_date,source,loaded_at,rows_stored,complete");
    // The first row was loaded one second after 23:00 UTC on 2 May and is complete. The second was
    // loaded at noon on 3 May, eleven hours before its limit, and a row without a time cannot be
    // shown to be complete.
    EXPECT_EQ(database_->Query("SELECT record_type, settlement_date::text, complete::text FROM "
                               "tarnwick_loads ORDER BY 1, 2"),
              (Rows{{"BOD", "2024-05-01", "true"},
                    {"BOD", "2024-05-02", "false"},
                    {"FREQ", "2024-05-01", "false"}}));
    // Entering a date that is already there must still find its row after the upgrade, so the
    // count stays at 3.
    Load("BOD", 2024y / May / 1, "insights", 7);
    EXPECT_EQ(database_->Scalar("SELECT count(*) FROM tarnwick_loads"), "3");
}

// A date loaded before the end of the last window asked for it is partial: fetched again by
// --missing and shown apart by `status`, until a run begun after that end enters it complete.
TEST_F(LoadLedgerTest, ADateLoadedBeforeItsLastWindowEndsIsPartialUntilLoadedAfter) {
    ASSERT_TRUE(CreateAllRawTables(*db_).ok());
    ASSERT_TRUE(CreateLoadLedger(*db_).ok());
    const sys_days day = 2026y / December / 17;
    const sys_seconds end{day + days{1}};

    // This run begins at 21:00 on 17 December, three hours before the date's window ends. The
    // begin is passed in, so the test does not depend on the real clock.
    LoadLedgerWriter early(*db_, "insights", end - hours{3});
    ASSERT_TRUE(early.Stored({.dataset = "FREQ", .date = day, .of_dataset = 1}, 10, end).ok());
    // The window of 16 December ended 21 hours before the run began, so that date is complete at
    // once.
    ASSERT_TRUE(
        early.Stored({.dataset = "FREQ", .date = day - days{1}, .of_dataset = 1}, 10, end - days{1})
            .ok());

    Result<LoadedDates> loaded = ReadLoadedDates(*db_, "insights", day - days{1}, day);
    ASSERT_TRUE(loaded) << loaded.error().text();
    EXPECT_EQ(*loaded, (LoadedDates{{"FREQ", day - days{1}}}));
    Result<std::string> report = LoadStatusReport(*db_);
    ASSERT_TRUE(report) << report.error().text();
    // The table holds 0 rows because the test writes to the ledger alone; the report counts the
    // rows actually in the table.
    EXPECT_TRUE(report->starts_with(
        "FREQ: 0 rows in FREQ; loaded 2026-12-16; partial 2026-12-17; gaps none; last load "))
        << *report;

    // A run begun one second after the end turns the partial entry into a complete one, and both
    // dates are then read back.
    LoadLedgerWriter later(*db_, "insights", end + seconds{1});
    ASSERT_TRUE(later.Stored({.dataset = "FREQ", .date = day, .of_dataset = 1}, 12, end).ok());
    loaded = ReadLoadedDates(*db_, "insights", day - days{1}, day);
    ASSERT_TRUE(loaded) << loaded.error().text();
    EXPECT_EQ(loaded->size(), 2u);
}

// What is not a ledger this program made is refused as it is; see the run's test for the texts.
TEST_F(LoadLedgerTest, ATableOfAnotherShapeIsRefusedAndLeftUnchanged) {
    // Each statement breaks a different rule: rows_stored has the wrong type, the primary key
    // lacks the source, or the name belongs to a view.
    const char* const made[] = {
        "CREATE TABLE tarnwick_loads (record_type text, settlement_date date, source text, "
        "rows_stored text, PRIMARY KEY (record_type, settlement_date, source))",
        "CREATE TABLE tarnwick_loads (record_type text, settlement_date date, source text, "
        "PRIMARY KEY (record_type, settlement_date))",
        "CREATE VIEW tarnwick_loads AS SELECT 'BOD'::text AS record_type",
    };
    // Lists column names and types in order, so an added, removed or changed column would show
    // when it is compared before and after.
    const std::string shape =
        "SELECT string_agg(column_name || ' ' || data_type, ', ' ORDER BY ordinal_position) FROM "
        "information_schema.columns WHERE table_name = 'tarnwick_loads'";
    for (const char* statement : made) {
        SCOPED_TRACE(statement);
        // Clears the table of the previous round. The view has to stay last in the list, because
        // DROP TABLE fails on a view even with IF EXISTS.
        database_->Query("DROP TABLE IF EXISTS tarnwick_loads");
        database_->Query(statement);
        const std::string before = database_->Scalar(shape);

        Status checked = CheckLoadLedger(*db_);
        Status created = CreateLoadLedger(*db_);

        ASSERT_FALSE(checked.ok());
        ASSERT_FALSE(created.ok());
        // Checking and creating refuse with the same text, so the user reads the same reason
        // whichever comes first.
        EXPECT_EQ(checked.error().text(), created.error().text());
        EXPECT_TRUE(created.error().text().starts_with(
            "table \"tarnwick_loads\" is not this program's load ledger and is left as it is: "))
            << created.error().text();
        EXPECT_EQ(database_->Scalar(shape), before);
    }
}

TEST_F(LoadLedgerTest, StatusShowsRowsRangesGapsAndTheLastLoad) {
    ASSERT_TRUE(CreateAllRawTables(*db_).ok());
    ASSERT_TRUE(CreateLoadLedger(*db_).ok());
    database_->Query(
        "INSERT INTO \"FREQ\" (\"reportSnapshotTime\", \"spotTime\") VALUES ('2024-05-01', "
        "'00:00:15'), ('2024-05-01', '00:00:30')");
    // With 3 May from bmrs below, these dates give 1 to 4 May and 7 to 9 May, which leaves 5 and 6
    // May as the gap.
    for (year_month_day day : {2024y / May / 1, 2024y / May / 2, 2024y / May / 4, 2024y / May / 7,
                               2024y / May / 8, 2024y / May / 9}) {
        Load("FREQ", day, "insights", 1);
    }
    Load("FREQ", 2024y / May / 3, "bmrs", 1);
    // A load of zero rows still counts as a loaded date.
    Load("MILS", 2024y / May / 1, "insights", 0);
    database_->Query(
        "UPDATE tarnwick_loads SET loaded_at = '2026-12-16 06:30:04+00' WHERE record_type = "
        "'FREQ' AND settlement_date = '2024-05-09'");
    // Puts the other dates a day earlier, so the last load can come only from the row of 9 May. In
    // December, London time equals UTC, so the hour is reported unchanged.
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

// A damaged database is reported as far as it can be read: a missing table has its line, and
// names stored in the ledger are shown escaped and cut.
TEST_F(LoadLedgerTest, StatusListsWhatItCanAndShowsStoredNamesSafely) {
    ASSERT_TRUE(CreateAllRawTables(*db_).ok());
    ASSERT_TRUE(CreateLoadLedger(*db_).ok());
    Load("FREQ", 2024y / May / 1, "insights", 1);
    Load("MILS", 2024y / May / 1, "insights", 1);
    // The name holds an escape sequence and a line break followed by text that looks like a report
    // line. Written raw, it would add a false line to the report.
    Load("\x1b[2J\r\nBOD: 9 rows" + std::string(80, 'x'), 2024y / May / 1, "insights", 1);
    database_->Query("DROP TABLE \"FREQ\"");

    Result<std::string> report = LoadStatusReport(*db_);

    ASSERT_TRUE(report) << report.error().text();
    std::vector<std::string> starts;
    // Splits the report into lines. The last one must end in a newline too, since `at` moves one
    // past it and the loop ends on reaching the size.
    for (std::size_t at = 0; at < report->size();) {
        const std::size_t end = report->find('\n', at);
        const std::string line = report->substr(at, end - at);
        // Keeps the part before the loaded dates; a line without that mark is kept whole.
        starts.push_back(line.substr(0, line.find("; loaded")));
        at = end + 1;
    }
    // The escape sorts first; 17 characters before the x's, cut at 64.
    EXPECT_EQ(starts, (std::vector<std::string>{
                          "\\x1b[2J\\r\\nBOD: 9 rows" + std::string(47, 'x') + "...: no table",
                          "FREQ: no table", "MILS: 0 rows in MILS"}));
}

TEST_F(LoadLedgerTest, StatusOfADatabaseWithoutLedgerCreatesNothing) {
    Result<std::string> report = LoadStatusReport(*db_);

    ASSERT_TRUE(report) << report.error().text();
    // A missing ledger is an ordinary answer and not an error, and asking for the status must not
    // create the table.
    EXPECT_EQ(*report, "no loads recorded: the database has no table tarnwick_loads\n");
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
    // Counts from 1 May as day 1, so day(32) is 1 June and tests a range across the end of a
    // month.
    const auto day = [&](int n) { return may1 + days{n - 1}; };
    // The days are in ascending order. Gaps lie between the first and last day: 1, 2, 5, 7 and 8
    // May leave 3, 4 and 6 May, while an empty list or a single day has none.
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
        EXPECT_EQ(DayRangesText(MissingDays(c.days)), c.gaps) << c.ranges;
    }
}

}  // namespace
}  // namespace tarnwick
