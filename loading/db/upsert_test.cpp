/*
 * Checks the multi-row upsert against a real PostgreSQL database and, in one case, its statement
 * text alone. The fixture opens a session whose observer and log sink feed a recorder, creates the
 * tables of two sample layouts, then empties the recorder, so each test sees just its own traffic.
 * A test writes rows through the session and judges the result from two sides: what the recorder
 * saw being sent, and what a separate query on the test database finds stored. Row values are
 * addressed by position, so the sample layouts, the row builder and the indexes used in the tests
 * must stay in step.
 */
#include "loading/db/upsert.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>

#include "loading/db/table_creation.hpp"
#include "tests/support/test_database.hpp"

namespace tarnwick {
namespace {

using K = ValueKind;

// The bookkeeping block that every layout starts with.
std::vector<Member> WithMetaData(std::vector<Member> own) {
    // These four members take positions 0 to 3 of every row, so a layout's own members start at
    // position 4.
    std::vector<Member> members = {
        {"ID", "ID", "id", K::identity, false},
        {"CreatedOn", "CreatedOn", "created_on", K::instant, false},
        {"UpdatedOn", "UpdatedOn", "updated_on", K::instant, false},
        {"RecordType", "recordType", "RecordType", K::text, false},
    };
    members.insert(members.end(), own.begin(), own.end());
    return members;
}

// Shaped like the frequency records, with text keys for easy test values.
const Layout kFreq{
    "FREQ", "FREQ",
    WithMetaData({
        {"ReportSnapshotTime", "reportSnapshotTime", "reportSnapshotTime", K::text, true},
        {"SpotTime", "spotTime", "spotTime", K::text, true},
        {"Frequency", "frequency", "frequency", K::float64, false},
        {"ActiveFlag", "activeFlag", "activeFlag", K::text, false},
    })};

// One member of each kind that is written as something other than text.
const Layout kKinds{"KINDS", "Kinds",
                    WithMetaData({
                        {"Name", "name", "name", K::text, true},
                        {"Single", "single", "single", K::float32, false},
                        {"Double", "double", "double", K::float64, false},
                        {"Small", "small", "small", K::int16, false},
                        {"Big", "big", "big", K::int64, false},
                        {"At", "at", "at", K::elexon_time, true},
                        {"Day", "day", "day", K::elexon_date, false},
                    })};

// The values must follow kFreq's member order. Tests rely on the positions: 1 is created_on, 3 is
// RecordType, 7 is activeFlag. The id of 0 is a filler, since the insert leaves "id" out, and the
// two empty stamps ask for the batch time.
Row FreqRow(std::string snapshot, std::string spot, double frequency, std::string flag = "Y") {
    return Row{{std::uint64_t{0}, Stamp{}, Stamp{}, std::string("FREQ"), std::move(snapshot),
                std::move(spot), frequency, std::move(flag)}};
}

// Row i has spotTime i as text, so every key is distinct and a test can hit a given row by its
// number. Keys sort as text, where "10" comes before "2".
std::vector<Row> FreqRows(int count) {
    std::vector<Row> rows;
    for (int i = 0; i < count; ++i) {
        rows.push_back(FreqRow("2021-03-04", std::to_string(i), 50.0 + i / 1000.0));
    }
    return rows;
}

// What the session sent and logged, from any thread.
struct Recorder {
    std::mutex lock;
    std::vector<std::pair<std::string, std::size_t>> sent;  // text, parameter count
    std::vector<int> connections;
    std::vector<std::string> log;

    SessionOptions Options() {
        SessionOptions options;
        // The lambdas keep a pointer to this recorder, so it must stay in place and outlive the
        // session that was given these options.
        options.observer = [this](const SentStatement& statement) {
            std::lock_guard guard(lock);
            sent.emplace_back(std::string(statement.sql), statement.param_count);
            connections.push_back(statement.connection);
        };
        options.log_sink = [this](std::string_view entry) {
            std::lock_guard guard(lock);
            // Slow-statement entries depend on the speed of the machine; keeping them would upset
            // the tests that expect exactly one log entry.
            if (!testing::IsSlowEntry(entry)) {
                log.emplace_back(entry);
            }
        };
        return options;
    }
    // Empties all three lists together, so that sent and connections keep matching entry for
    // entry.
    void Clear() {
        std::lock_guard guard(lock);
        sent.clear();
        connections.clear();
        log.clear();
    }
    // The parameter count of each insert statement, in order.
    std::vector<std::size_t> InsertSizes() {
        // Reads without the lock, so call it once the write under test has returned. A kFreq row
        // binds 7 parameters, its 8 columns less "id", so a full statement of 1000 rows shows up
        // as 7000.
        std::vector<std::size_t> sizes;
        for (const auto& [sql, params] : sent) {
            if (sql.starts_with("INSERT")) {
                sizes.push_back(params);
            }
        }
        return sizes;
    }
    std::vector<std::string> Controls() {
        std::vector<std::string> controls;
        for (const auto& [sql, params] : sent) {
            // Matches the whole text, so only plain transaction commands are listed, in the order
            // they were sent.
            if (sql == "BEGIN" || sql == "COMMIT" || sql == "ROLLBACK") {
                controls.push_back(sql);
            }
        }
        return controls;
    }
};

class UpsertTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The macro brings `server` into scope, which the next line needs.
        TARNWICK_REQUIRE_PG_SERVER(server);
        database_.emplace(server);
        auto session = DbSession::Open(database_->Options(), recorder_.Options());
        ASSERT_TRUE(session) << session.error().text();
        db_ = std::move(*session);
        const Layout layouts[] = {kFreq, kKinds};
        // In these tests a returned Status that tests true holds an error, hence ASSERT_FALSE for
        // success; a Result tests true when it holds a value.
        ASSERT_FALSE(CreateRawTables(*db_, layouts));
        // Drops what opening the session and creating the tables sent, which would otherwise count
        // in the tests' totals.
        recorder_.Clear();
    }

    // The order of the members matters: they are destroyed from the last up, so the session goes
    // first, while the recorder its callbacks use and the database it is connected to still exist.
    std::optional<testing::TestDatabase> database_;
    Recorder recorder_;
    std::unique_ptr<DbSession> db_;
};

// Needs no server, as only the text is built. Two rows of 7 columns give the placeholders $1 to
// $14, numbered on from row to row.
TEST(UpsertStatement, NamesEveryColumnButIdAndUpdatesAllButKeyAndCreatedOn) {
    EXPECT_EQ(
        UpsertStatement(kFreq, 2),
        "INSERT INTO \"FREQ\" (\"created_on\",\"updated_on\",\"RecordType\",\"reportSnapshotTime\","
        "\"spotTime\",\"frequency\",\"activeFlag\") VALUES ($1,$2,$3,$4,$5,$6,$7),($8,$9,$10,$11,"
        "$12,$13,$14) ON CONFLICT (\"reportSnapshotTime\",\"spotTime\") DO UPDATE SET "
        "\"updated_on\"=\"excluded\".\"updated_on\",\"RecordType\"=\"excluded\".\"RecordType\","
        "\"frequency\"=\"excluded\".\"frequency\",\"activeFlag\"=\"excluded\".\"activeFlag\"");
}

TEST_F(UpsertTest, ReplacesAnExistingRowButKeepsItsIdAndCreationTime) {
    std::vector<Row> first = {FreqRow("2021-03-04", "10:00:00", 50.01),
                              FreqRow("2021-03-04", "10:00:15", 50.02)};
    ASSERT_FALSE(InsertWithUpdateOnConflict(*db_, kFreq, first));
    auto before = database_->Query(
        "SELECT id, created_on, updated_on FROM \"FREQ\" WHERE \"spotTime\" = '10:00:00'");
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0][1], before[0][2]) << "a new row gets the batch time in both stamps";
    // The later check is a strict updated_on > created_on, so the second batch must get a visibly
    // later time than the first.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

    Row changed = FreqRow("2021-03-04", "10:00:00", 49.5, "N");
    // RecordType is not part of the key, so a conflict must replace it like any other column.
    changed.values[3] = std::string("FREQ2");
    ASSERT_FALSE(InsertWithUpdateOnConflict(*db_, kFreq, {changed}));

    auto after = database_->Query(
        "SELECT id, created_on, updated_on > created_on, \"RecordType\", frequency, "
        "\"activeFlag\" FROM \"FREQ\" WHERE \"spotTime\" = '10:00:00'");
    ASSERT_EQ(after.size(), 1u);
    // The id and created_on are compared with the values read before the second write, which shows
    // that the row was updated in place and not deleted and inserted again.
    EXPECT_EQ(after[0],
              (std::vector<std::string>{before[0][0], before[0][1], "t", "FREQ2", "49.5", "N"}));
    EXPECT_EQ(database_->Scalar("SELECT count(*) FROM \"FREQ\""), "2");
}

TEST_F(UpsertTest, Sends2500RowsAsThreeStatementsInOneTransaction) {
    std::size_t texts_before = db_->PreparedTextCount();
    ASSERT_FALSE(InsertWithUpdateOnConflict(*db_, kFreq, FreqRows(2500)));
    // 2500 rows split into 1000, 1000 and 500, at 7 parameters each.
    EXPECT_EQ(recorder_.InsertSizes(), (std::vector<std::size_t>{7000, 7000, 3500}));
    EXPECT_EQ(recorder_.Controls(), (std::vector<std::string>{"BEGIN", "COMMIT"}));
    EXPECT_EQ(std::set<int>(recorder_.connections.begin(), recorder_.connections.end()).size(), 1u);
    EXPECT_EQ(database_->Scalar("SELECT count(*) FROM \"FREQ\""), "2500");
    // The statements of 1000 rows share one prepared text.
    EXPECT_EQ(db_->PreparedTextCount() - texts_before, 2u);
}

TEST_F(UpsertTest, AFailureInTheThirdStatementStoresNoneOfTheRows) {
    // The constraint is given no name, so PostgreSQL makes one from table and column,
    // FREQ_activeFlag_check, which the expected error text contains.
    database_->Query("ALTER TABLE \"FREQ\" ADD CHECK (\"activeFlag\" <> 'bad')");
    std::vector<Row> rows = FreqRows(2500);
    // Row 2400 lies in the third statement, which holds rows 2000 to 2499, so two full statements
    // have succeeded before the failure.
    std::get<std::string>(rows[2400].values[7]) = "bad";

    Status failed = InsertWithUpdateOnConflict(*db_, kFreq, rows);

    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->text(),
              "ERROR: new row for relation \"FREQ\" violates check constraint "
              "\"FREQ_activeFlag_check\" (SQLSTATE 23514)");
    EXPECT_EQ(recorder_.InsertSizes(), (std::vector<std::size_t>{7000, 7000, 3500}));
    EXPECT_EQ(recorder_.Controls(), (std::vector<std::string>{"BEGIN", "ROLLBACK"}));
    EXPECT_EQ(database_->Scalar("SELECT count(*) FROM \"FREQ\""), "0");
    ASSERT_EQ(recorder_.log.size(), 1u);
    // The entry must name the source file of the write and show the parameter value at fault,
    // neither of which is in the error text returned to the caller.
    EXPECT_NE(recorder_.log[0].find("loading/db/upsert.cpp:"), std::string::npos);
    EXPECT_NE(recorder_.log[0].find("'bad'"), std::string::npos);
}

TEST_F(UpsertTest, AFailureInTheFirstStatementIsTheOnlyOneReportedAndFreesTheConnection) {
    // The statements behind it are already sent when it fails; the server skips them.
    database_->Query("ALTER TABLE \"FREQ\" ADD CHECK (\"activeFlag\" <> 'bad')");
    std::vector<Row> rows = FreqRows(3500);
    // Row 10 is in the first of four statements, of 1000, 1000, 1000 and 500 rows.
    std::get<std::string>(rows[10].values[7]) = "bad";

    Status failed = InsertWithUpdateOnConflict(*db_, kFreq, rows);

    ASSERT_TRUE(failed);
    EXPECT_NE(failed->text().find("FREQ_activeFlag_check"), std::string::npos) << failed->text();
    EXPECT_EQ(recorder_.Controls(), (std::vector<std::string>{"BEGIN", "ROLLBACK"}));
    ASSERT_EQ(recorder_.log.size(), 1u);
    EXPECT_NE(recorder_.log[0].find("'bad'"), std::string::npos);
    EXPECT_EQ(database_->Scalar("SELECT count(*) FROM \"FREQ\""), "0");

    // Writing again right away shows that no failed transaction or unread result is left behind.
    // The recorder is not cleared in between, so the set of connections below covers both writes
    // and its size of 1 means the same connection served them.
    ASSERT_FALSE(InsertWithUpdateOnConflict(*db_, kFreq, FreqRows(2500)));
    EXPECT_EQ(database_->Scalar("SELECT count(*) FROM \"FREQ\""), "2500");
    EXPECT_EQ(std::set<int>(recorder_.connections.begin(), recorder_.connections.end()).size(), 1u);
}

TEST_F(UpsertTest, KeepsTheLastRecordOfAKeyWithinOneStatement) {
    std::vector<Row> rows = {FreqRow("d", "1", 1.0), FreqRow("d", "2", 2.0),
                             FreqRow("d", "1", 3.0)};
    ASSERT_FALSE(InsertWithUpdateOnConflict(*db_, kFreq, rows));
    // Three rows with two distinct keys leave 2 rows of 7 parameters.
    EXPECT_EQ(recorder_.InsertSizes(), (std::vector<std::size_t>{14}));
    EXPECT_EQ(database_->Query("SELECT \"spotTime\", frequency FROM \"FREQ\" ORDER BY 1"),
              (std::vector<std::vector<std::string>>{{"1", "3"}, {"2", "2"}}));
}

// Five rows go in with d1/b twice. Four are stored, and reading them by id gives back the order of
// arrival, with value 4 for d1/b because that row came after the one with 2.
TEST_F(UpsertTest, SendsTheRowsOfAStatementInKeyOrder) {
    // The server numbers new rows in the order it receives them.
    std::vector<Row> rows = {FreqRow("d2", "b", 1.0), FreqRow("d1", "b", 2.0),
                             FreqRow("d2", "a", 3.0), FreqRow("d1", "b", 4.0),
                             FreqRow("d1", "a", 5.0)};
    ASSERT_FALSE(InsertWithUpdateOnConflict(*db_, kFreq, rows));
    EXPECT_EQ(database_->Query("SELECT \"reportSnapshotTime\", \"spotTime\", frequency FROM "
                               "\"FREQ\" ORDER BY id"),
              (std::vector<std::vector<std::string>>{
                  {"d1", "a", "5"}, {"d1", "b", "4"}, {"d2", "a", "3"}, {"d2", "b", "1"}}));
}

TEST_F(UpsertTest, LetsTheLaterRecordOfAKeyWinAcrossStatements) {
    std::vector<Row> rows = FreqRows(1500);
    // Row 1400 takes the key of row 5. The two fall into different statements, so neither is
    // dropped as a duplicate: the sizes stay 7000 and 3500, and the second statement updates what
    // the first inserted.
    rows[1400] = FreqRow("2021-03-04", "5", 42.0);
    ASSERT_FALSE(InsertWithUpdateOnConflict(*db_, kFreq, rows));
    EXPECT_EQ(recorder_.InsertSizes(), (std::vector<std::size_t>{7000, 3500}));
    EXPECT_EQ(database_->Scalar("SELECT frequency FROM \"FREQ\" WHERE \"spotTime\" = '5'"), "42");
}

TEST_F(UpsertTest, StoresEachKindAsItsColumnText) {
    ElexonTime at;
    ASSERT_FALSE(at.ReadText("2021-03-04 05:06:07"));
    ElexonDate day;  // unset: written as the zero value's text, never as a null
    // The numbers are picked to expose a lossy path: 9007199254740993 is 2^53 + 1, which a double
    // cannot hold, and 0.1f widened to a double reads 0.10000000149011612, not 0.1.
    Row row{{std::uint64_t{0}, Stamp{}, Stamp{}, std::string("KINDS"), std::string("a"), 0.1f, 0.1,
             std::int64_t{-7}, std::int64_t{9007199254740993}, at, day}};
    ASSERT_FALSE(InsertWithUpdateOnConflict(*db_, kKinds, {row}));
    EXPECT_EQ(database_->Query("SELECT single::text, double::text, small, big, at, day FROM "
                               "\"Kinds\""),
              (std::vector<std::vector<std::string>>{{"0.10000000149011612", "0.1", "-7",
                                                      "9007199254740993", "2021-03-04 05:06:07",
                                                      "0001-01-01"}}));
}

TEST_F(UpsertTest, WritesAStampThatTheRowCarries) {
    using namespace std::chrono;
    Row row = FreqRow("d", "1", 1.0);
    // Only created_on is set. The stamp at position 2 stays empty and gets the batch time, so
    // updated_on must come out later than this date in 2020.
    row.values[1] = Stamp{system_clock::time_point(sys_days{year{2020} / 1 / 2} + 3h)};
    ASSERT_FALSE(InsertWithUpdateOnConflict(*db_, kFreq, {row}));
    EXPECT_EQ(database_->Scalar("SELECT created_on AT TIME ZONE 'UTC' FROM \"FREQ\""),
              "2020-01-02 03:00:00");
    EXPECT_EQ(database_->Scalar("SELECT updated_on > created_on FROM \"FREQ\""), "t");
}

TEST_F(UpsertTest, SendsNothingForNoRows) {
    EXPECT_FALSE(InsertWithUpdateOnConflict(*db_, kFreq, {}));
    // Not even BEGIN may be sent when there are no rows.
    EXPECT_TRUE(recorder_.sent.empty());
}

}  // namespace
}  // namespace tarnwick
