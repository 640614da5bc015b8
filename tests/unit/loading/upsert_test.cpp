/*
 * Checks batched upserts against a real PostgreSQL server: the SQL text, how rows are split into
 * statements and transactions, which row of a repeated key wins, and what happens on failures,
 * lock conflicts and unanswered statements. Test rows are built by position for two small layouts,
 * packed and written through a session whose callbacks feed a recorder. The tests then compare two
 * sources: the statements the recorder saw, and the table contents read back through the test
 * database. The fixture opens a database and session for each test and clears the recorder after
 * creating the tables, so a test sees just its own traffic. The deadlock tests add a second raw
 * connection and use the recorder to hold the writer still at its rollback.
 */
#include "loading/upsert.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <latch>
#include <limits>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "loading/pq_handles.hpp"

#include "loading/table_creation.hpp"
#include "tests/support/row_packing.hpp"
#include "tests/support/test_database.hpp"

namespace tarnwick {
namespace {

using K = ValueKind;

// The bookkeeping block that every layout starts with.
std::vector<Member> WithMetaData(std::vector<Member> own) {
    // The third text is the column name used in the SQL, and the final flag marks a member as part
    // of the conflict key. Row values follow the same order, so these four fill indexes 0 to 3 and
    // a layout's own members start at index 4.
    std::vector<Member> members = {
        {"ID", "ID", "id", K::identity, false},
        {"CreatedOn", "CreatedOn", "created_on", K::instant, false},
        {"UpdatedOn", "UpdatedOn", "updated_on", K::instant, false},
        {"RecordType", "recordType", "RecordType", K::text, false},
    };
    // The layout's own members must come after the block: the tests address values by fixed index,
    // for example 5 for spotTime and 7 for activeFlag in kFreq.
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

// The values must match kFreq member by member. The zero id is a placeholder, since the insert
// leaves the id column out, and the two unset stamps are filled with the time of the batch when
// the row is written.
Row FreqRow(std::string snapshot, std::string spot, double frequency, std::string flag = "Y") {
    return Row{{std::uint64_t{0}, Stamp{}, Stamp{}, std::string("FREQ"), std::move(snapshot),
                std::move(spot), frequency, std::move(flag)}};
}

// The keys are the numbers as plain text, so key order is byte order and not numeric: "0", "1",
// "10", "100", and so on up to "999" as the last. Tests that need a row to land in a certain
// statement depend on this. Row 5 has key "5" and frequency 50.005.
std::vector<Row> FreqRows(int count) {
    std::vector<Row> rows;
    for (int i = 0; i < count; ++i) {
        rows.push_back(FreqRow("2021-03-04", std::to_string(i), 50.0 + i / 1000.0));
    }
    return rows;
}

// What the session sent and logged, from any thread.
struct Recorder {
    // Guards the containers below, because the session's callbacks may run on a writer thread
    // while the test runs on its own.
    std::mutex lock;
    std::vector<std::pair<std::string, std::size_t>> sent;  // text, parameter count
    // Runs parallel to the sent statements: one connection number per statement, so a test can
    // show that a whole write stayed on one connection.
    std::vector<int> connections;
    std::set<std::string> prepared;  // the texts prepared on a connection
    std::vector<std::string> log;
    // When set, the session's thread waits here after each ROLLBACK it sends.
    std::optional<std::shared_future<void>> after_rollback;

    // Both callbacks capture this recorder by pointer, so it must outlive a session opened with
    // these options.
    SessionOptions Options() {
        SessionOptions options;
        options.observer = [this](const SentStatement& statement) {
            {
                // The inner block releases the lock before the wait below. Holding it while
                // waiting would block other callbacks and readers that need the same lock.
                std::lock_guard guard(lock);
                sent.emplace_back(std::string(statement.sql), statement.param_count);
                connections.push_back(statement.connection);
                if (statement.prepared_on_first) {
                    prepared.emplace(statement.sql);
                }
            }
            // Holds the writer after its rollback and before its retry, until the test fulfils the
            // promise. The limit of 30 seconds keeps a test that has gone wrong from hanging for
            // good. Once the future is ready, later rollbacks pass straight through.
            if (after_rollback && statement.sql == "ROLLBACK") {
                after_rollback->wait_for(std::chrono::seconds(30));
            }
        };
        options.log_sink = [this](std::string_view entry) {
            std::lock_guard guard(lock);
            // Entries that IsSlowEntry matches depend on how fast the machine is, so they are left
            // out. Otherwise the tests that expect exactly one log entry could fail on a busy
            // server.
            if (!testing::IsSlowEntry(entry)) {
                log.emplace_back(entry);
            }
        };
        return options;
    }
    // Forgets what has been recorded but leaves after_rollback as it is.
    void Clear() {
        std::lock_guard guard(lock);
        sent.clear();
        connections.clear();
        prepared.clear();
        log.clear();
    }
    // The number of distinct statement texts prepared so far.
    std::size_t PreparedTextCount() {
        std::lock_guard guard(lock);
        return prepared.size();
    }
    // The parameter count of each insert statement, in order.
    std::vector<std::size_t> InsertSizes() {
        // The parameter count gives the row count for inserts of plain values: kFreq sends 7
        // columns a row, so 7000 means 1000 rows. For inserts of arrays it is the number of
        // columns, whatever the number of rows.
        std::vector<std::size_t> sizes;
        for (const auto& [sql, params] : sent) {
            if (sql.starts_with("INSERT")) {
                sizes.push_back(params);
            }
        }
        return sizes;
    }
    // Filters the transaction commands out of the sent statements in order, so a test can compare
    // the whole course of a write, such as BEGIN, ROLLBACK, BEGIN, COMMIT after one retry.
    std::vector<std::string> Controls() {
        std::vector<std::string> controls;
        for (const auto& [sql, params] : sent) {
            if (sql == "BEGIN" || sql == "COMMIT" || sql == "ROLLBACK") {
                controls.push_back(sql);
            }
        }
        return controls;
    }
};

// Members are destroyed in reverse order of declaration: the session goes first, while the
// recorder its callbacks point to and the database it is connected to still exist. Keep that order
// when adding members.
class UpsertTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TARNWICK_REQUIRE_PG_SERVER(server);
        database_.emplace(server);
        auto session = DbSession::Open(database_->Options(), recorder_.Options());
        ASSERT_TRUE(session) << session.error().text();
        db_ = std::move(*session);
        const Layout layouts[] = {kFreq, kKinds};
        ASSERT_TRUE(CreateRawTables(*db_, layouts).ok());
        // Drops the statements that created the tables, so that the counts and transaction
        // commands the tests compare start from nothing.
        recorder_.Clear();
    }

    std::optional<testing::TestDatabase> database_;
    Recorder recorder_;
    std::unique_ptr<DbSession> db_;
};

// Needs no server, as it compares text alone. Two rows of 7 columns number the parameters $1 to
// $14. The created_on column is inserted but missing from the SET list, which is what lets a
// replaced row keep its creation time.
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
    // Leaves two rows in the table; the second one shows later that replacing the first does not
    // touch the row count.
    ASSERT_TRUE(InsertWithUpdateOnConflict(*db_, kFreq, Packed(first)).ok());
    auto before = database_->Query(
        "SELECT id, created_on, updated_on FROM \"FREQ\" WHERE \"spotTime\" = '10:00:00'");
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0][1], before[0][2]) << "a new row gets the batch time in both stamps";
    // Puts a gap between the two batch times, so that the strict comparison of updated_on with
    // created_on below holds.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

    Row changed = FreqRow("2021-03-04", "10:00:00", 49.5, "N");
    // Index 3 is the record type. It is not part of the key, so a conflict has to overwrite it
    // like the other plain columns.
    changed.values[3] = std::string("FREQ2");
    ASSERT_TRUE(InsertWithUpdateOnConflict(*db_, kFreq, Packed({changed})).ok());

    auto after = database_->Query(
        "SELECT id, created_on, updated_on > created_on, \"RecordType\", frequency, "
        "\"activeFlag\" FROM \"FREQ\" WHERE \"spotTime\" = '10:00:00'");
    ASSERT_EQ(after.size(), 1u);
    // The first two values come from the earlier query: the same id and creation time prove that
    // the row was updated in place and not deleted and inserted anew.
    EXPECT_EQ(after[0],
              (std::vector<std::string>{before[0][0], before[0][1], "t", "FREQ2", "49.5", "N"}));
    EXPECT_EQ(database_->Scalar("SELECT count(*) FROM \"FREQ\""), "2");
}

TEST_F(UpsertTest, Sends2500RowsAsThreeStatementsInOneTransaction) {
    std::size_t texts_before = recorder_.PreparedTextCount();
    ASSERT_TRUE(InsertWithUpdateOnConflict(*db_, kFreq, Packed(FreqRows(2500))).ok());
    // 2500 rows make statements of 1000, 1000 and 500 rows, and with 7 parameters a row that is
    // 7000, 7000 and 3500.
    EXPECT_EQ(recorder_.InsertSizes(), (std::vector<std::size_t>{7000, 7000, 3500}));
    EXPECT_EQ(recorder_.Controls(), (std::vector<std::string>{"BEGIN", "COMMIT"}));
    // A transaction belongs to one connection, so the set of connection numbers must shrink to a
    // single one.
    EXPECT_EQ(std::set<int>(recorder_.connections.begin(), recorder_.connections.end()).size(), 1u);
    EXPECT_EQ(database_->Scalar("SELECT count(*) FROM \"FREQ\""), "2500");
    // The statements of 1000 rows share one prepared text.
    EXPECT_EQ(recorder_.PreparedTextCount() - texts_before, 2u);
}

TEST_F(UpsertTest, AFailureInTheThirdStatementStoresNoneOfTheRows) {
    // The server names the constraint itself from table and column, which gives the
    // FREQ_activeFlag_check that the error text is compared with.
    database_->Query("ALTER TABLE \"FREQ\" ADD CHECK (\"activeFlag\" <> 'bad')");
    // Sorted by key, the third statement holds the last 500 of the 2500 rows. The bad value must
    // sit there so that two statements have already succeeded inside the transaction when the
    // failure comes.
    std::vector<Row> rows = FreqRows(2500);
    // Row "999" is the last in key order.
    std::get<std::string>(rows[999].values[7]) = "bad";

    Status failed = InsertWithUpdateOnConflict(*db_, kFreq, Packed(rows));

    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().text(),
              "ERROR: new row for relation \"FREQ\" violates check constraint "
              "\"FREQ_activeFlag_check\" (SQLSTATE 23514)");
    EXPECT_EQ(recorder_.InsertSizes(), (std::vector<std::size_t>{7000, 7000, 3500}));
    EXPECT_EQ(recorder_.Controls(), (std::vector<std::string>{"BEGIN", "ROLLBACK"}));
    // The first 2000 rows were accepted before the failure, so an empty table shows that the
    // rollback took them back.
    EXPECT_EQ(database_->Scalar("SELECT count(*) FROM \"FREQ\""), "0");
    ASSERT_EQ(recorder_.log.size(), 1u);
    // The log entry names the source file the statement came from and shows the parameter values,
    // including the one that broke the constraint.
    EXPECT_NE(recorder_.log[0].find("loading/upsert.cpp:"), std::string::npos);
    EXPECT_NE(recorder_.log[0].find("'bad'"), std::string::npos);
}

TEST_F(UpsertTest, AFailureInTheFirstStatementIsTheOnlyOneReportedAndFreesTheConnection) {
    // The statements behind it are already sent when it fails; the server skips them.
    database_->Query("ALTER TABLE \"FREQ\" ADD CHECK (\"activeFlag\" <> 'bad')");
    std::vector<Row> rows = FreqRows(3500);
    // Key "10" is third in key order, after "0" and "1", so the bad row goes out in the first
    // statement.
    std::get<std::string>(rows[10].values[7]) = "bad";

    Status failed = InsertWithUpdateOnConflict(*db_, kFreq, Packed(rows));

    ASSERT_FALSE(failed.ok());
    EXPECT_NE(failed.error().text().find("FREQ_activeFlag_check"), std::string::npos)
        << failed.error().text();
    EXPECT_EQ(recorder_.Controls(), (std::vector<std::string>{"BEGIN", "ROLLBACK"}));
    // The skipped statements must not add entries of their own: one failure gives one entry, and
    // it is the one that holds the bad value.
    ASSERT_EQ(recorder_.log.size(), 1u);
    EXPECT_NE(recorder_.log[0].find("'bad'"), std::string::npos);
    EXPECT_EQ(database_->Scalar("SELECT count(*) FROM \"FREQ\""), "0");

    // Writing again on the same session shows that the answers of the failed write were fully
    // read; leftovers would get in the way of the next statements. The connection count below
    // covers both writes, so the session did not switch to a new connection.
    ASSERT_TRUE(InsertWithUpdateOnConflict(*db_, kFreq, Packed(FreqRows(2500))).ok());
    EXPECT_EQ(database_->Scalar("SELECT count(*) FROM \"FREQ\""), "2500");
    EXPECT_EQ(std::set<int>(recorder_.connections.begin(), recorder_.connections.end()).size(), 1u);
}

// PostgreSQL refuses an INSERT with ON CONFLICT DO UPDATE that would touch the same row twice, so
// repeated keys have to be dropped before sending. Three rows with two distinct keys leave 2 times
// 7, or 14 parameters, and key "1" keeps the later value 3.
TEST_F(UpsertTest, KeepsTheLastRecordOfAKeyWithinOneStatement) {
    std::vector<Row> rows = {FreqRow("d", "1", 1.0), FreqRow("d", "2", 2.0),
                             FreqRow("d", "1", 3.0)};
    ASSERT_TRUE(InsertWithUpdateOnConflict(*db_, kFreq, Packed(rows)).ok());
    EXPECT_EQ(recorder_.InsertSizes(), (std::vector<std::size_t>{14}));
    EXPECT_EQ(database_->Query("SELECT \"spotTime\", frequency FROM \"FREQ\" ORDER BY 1"),
              (std::vector<std::vector<std::string>>{{"1", "3"}, {"2", "2"}}));
}

TEST_F(UpsertTest, SendsTheRowsOfAStatementInKeyOrder) {
    // The server numbers new rows in the order it receives them.
    std::vector<Row> rows = {FreqRow("d2", "b", 1.0), FreqRow("d1", "b", 2.0),
                             FreqRow("d2", "a", 3.0), FreqRow("d1", "b", 4.0),
                             FreqRow("d1", "a", 5.0)};
    // Key d1/b comes twice, with 2 and then 4. Sorting must therefore keep track of the input
    // order too, or the wrong one of the two could survive.
    ASSERT_TRUE(InsertWithUpdateOnConflict(*db_, kFreq, Packed(rows)).ok());
    EXPECT_EQ(database_->Query("SELECT \"reportSnapshotTime\", \"spotTime\", frequency FROM "
                               "\"FREQ\" ORDER BY id"),
              (std::vector<std::vector<std::string>>{
                  {"d1", "a", "5"}, {"d1", "b", "4"}, {"d2", "a", "3"}, {"d2", "b", "1"}}));
}

TEST_F(UpsertTest, LetsTheLaterRecordOfAKeyWinAcrossStatements) {
    std::vector<Row> rows = FreqRows(1500);
    // Row 1400 takes the key of row 5, leaving 1499 distinct keys: 1000 rows in the first
    // statement and 499 in the second, and 499 times 7 is 3493.
    rows[1400] = FreqRow("2021-03-04", "5", 42.0);
    ASSERT_TRUE(InsertWithUpdateOnConflict(*db_, kFreq, Packed(rows)).ok());
    // The earlier row of the key is not sent at all.
    EXPECT_EQ(recorder_.InsertSizes(), (std::vector<std::size_t>{7000, 3493}));
    EXPECT_EQ(database_->Scalar("SELECT frequency FROM \"FREQ\" WHERE \"spotTime\" = '5'"), "42");
}

TEST_F(UpsertTest, StoresEachKindAsItsColumnText) {
    ElexonTime at;
    ASSERT_TRUE(at.ReadText("2021-03-04 05:06:07").ok());
    ElexonDate day;  // unset: written as the zero value's text, never as a null
    // The single-precision 0.1f reads back as 0.10000000149011612, its exact value widened to
    // double. The big number is 2 to the power of 53 plus 1, which a double cannot hold, so it
    // would come back changed if it passed through one.
    Row row{{std::uint64_t{0}, Stamp{}, Stamp{}, std::string("KINDS"), std::string("a"), 0.1f, 0.1,
             std::int64_t{-7}, std::int64_t{9007199254740993}, at, day}};
    ASSERT_TRUE(InsertWithUpdateOnConflict(*db_, kKinds, Packed({row})).ok());
    EXPECT_EQ(database_->Query("SELECT single::text, double::text, small, big, at, day FROM "
                               "\"Kinds\""),
              (std::vector<std::vector<std::string>>{{"0.10000000149011612", "0.1", "-7",
                                                      "9007199254740993", "2021-03-04 05:06:07",
                                                      "0001-01-01"}}));
}

TEST_F(UpsertTest, WritesAStampThatTheRowCarries) {
    using namespace std::chrono;
    Row row = FreqRow("d", "1", 1.0);
    // Index 1 is the creation stamp. The update stamp stays unset and gets the time of the batch,
    // so the two differ here, unlike in a row that carries neither.
    row.values[1] = Stamp{system_clock::time_point(sys_days{year{2020} / 1 / 2} + 3h)};
    ASSERT_TRUE(InsertWithUpdateOnConflict(*db_, kFreq, Packed({row})).ok());
    EXPECT_EQ(database_->Scalar("SELECT created_on AT TIME ZONE 'UTC' FROM \"FREQ\""),
              "2020-01-02 03:00:00");
    EXPECT_EQ(database_->Scalar("SELECT updated_on > created_on FROM \"FREQ\""), "t");
}

// An empty write succeeds without even opening a transaction, so there is no BEGIN or COMMIT to be
// seen either.
TEST_F(UpsertTest, SendsNothingForNoRows) {
    EXPECT_TRUE(InsertWithUpdateOnConflict(*db_, kFreq, PackedRows{}).ok());
    EXPECT_TRUE(recorder_.sent.empty());
}

// Writers of the same 5,000 keys, each sending them in another order: every writer ends well and
// none meets a deadlock, so none has to try again.
TEST_F(UpsertTest, ConcurrentWritesOfTheSameKeysInDifferentOrdersNeverDeadlock) {
    for (int writers : {2, 4}) {
        SCOPED_TRACE(fmt::format("{} writers", writers));
        database_->Query("TRUNCATE \"FREQ\"");
        std::mutex lock;
        std::vector<std::string> failures;  // statement log entries of failed statements
        // The callback refers to the mutex and the list above. Both are declared before the
        // sessions, so they are still there when the sessions close.
        SessionOptions options;
        options.log_sink = [&](std::string_view entry) {
            std::lock_guard guard(lock);
            if (!testing::IsSlowEntry(entry)) {
                failures.emplace_back(entry);
            }
        };
        std::vector<std::unique_ptr<DbSession>> sessions;
        std::vector<std::vector<Row>> orders;
        for (int w = 0; w < writers; ++w) {
            auto session = DbSession::Open(database_->Options(), options);
            ASSERT_TRUE(session) << session.error().text();
            ASSERT_TRUE((*session)->Exec("SELECT 1"));  // connected before the race starts
            sessions.push_back(std::move(*session));
            std::vector<Row> rows;
            for (int i = 0; i < 5000; ++i) {
                rows.push_back(FreqRow("2021-03-04", std::to_string(i), i));
            }
            // Each writer has its own fixed seed, so the orders differ between writers but are the
            // same on each run.
            std::shuffle(rows.begin(), rows.end(), std::mt19937(static_cast<unsigned>(w + 1)));
            orders.push_back(std::move(rows));
        }
        // Sized before the threads start, so each thread assigns its own element and nothing is
        // reallocated or shared.
        std::vector<Status> outcomes(static_cast<std::size_t>(writers));
        ::testing::internal::CaptureStderr();
        {
            // The latch releases the writers together, which makes their transactions overlap. It
            // is declared before the threads, whose destructors join at the end of the block, so
            // it outlives them and the outcomes are complete when read.
            std::latch start(writers);
            std::vector<std::jthread> threads;
            for (std::size_t w = 0; w < static_cast<std::size_t>(writers); ++w) {
                threads.emplace_back([&, w] {
                    start.arrive_and_wait();
                    outcomes[w] =
                        InsertWithUpdateOnConflict(*sessions[w], kFreq, Packed(orders[w]));
                });
            }
        }
        std::string logged = ::testing::internal::GetCapturedStderr();
        for (const Status& outcome : outcomes) {
            EXPECT_TRUE(outcome.ok()) << outcome.error().text();
        }
        // A retry after a deadlock writes a line to stderr, so empty output shows that the writers
        // got through at the first attempt and not merely in the end.
        EXPECT_EQ(logged, "");
        EXPECT_EQ(failures, std::vector<std::string>{});
        EXPECT_EQ(database_->Scalar("SELECT count(*) FROM \"FREQ\""), "5000");
        // The frequency was set to the number in the key, so this checks that no row received the
        // values of another.
        EXPECT_EQ(database_->Scalar("SELECT count(*) FROM \"FREQ\" WHERE frequency = "
                                    "\"spotTime\"::int"),
                  "5000");
    }
}

// A connection of the test's own, for a transaction that takes locks against the code under
// test.
class Locker {
  public:
    // Connecting can fail without an exception, so callers check Ok before relying on the
    // connection.
    explicit Locker(const testing::TestDatabase& database)
        : conn_(PQconnectdb(database.LibpqConnString().c_str())) {}
    bool Ok() const { return PQstatus(conn_.get()) == CONNECTION_OK; }
    int Pid() const { return PQbackendPID(conn_.get()); }
    // Returns the server's error text, which is empty on success, so callers compare with an empty
    // string. The text is copied into the returned string before the result that owns it is freed.
    std::string Run(const char* sql) {
        PgResultPtr result(PQexec(conn_.get(), sql));
        return PQresultErrorMessage(result.get());
    }
    // Sends a statement whose answer Finish collects.
    bool Send(const char* sql) { return PQsendQuery(conn_.get(), sql) == 1; }
    // Blocks until the answer is complete. libpq wants results read until it returns null before
    // the connection takes another command, so this must follow Send before the next Run.
    std::string Finish() {
        std::string error;
        while (PgResultPtr result{PQgetResult(conn_.get())}) {
            error += PQresultErrorMessage(result.get());
        }
        return error;
    }

  private:
    PgConnPtr conn_;
};

// Runs `write` into a deadlock with rows 1 and 3 of "FREQ": another session holds row 3 while
// the write takes row 1 and waits for row 3, and then asks for row 1. The other side waits long
// before it looks for a deadlock, so the write finds it first and is the one the server stops.
// The write tries again only once the other side holds row 1; trying at once, it could take row 1
// back first and meet the same deadlock a second time. Returns the write's outcome and what was
// logged.
std::pair<Status, std::string> WriteIntoADeadlock(testing::TestDatabase& database,
                                                  Recorder& recorder,
                                                  const std::function<Status()>& write) {
    Locker other(database);
    EXPECT_TRUE(other.Ok());
    EXPECT_EQ(other.Run("BEGIN"), "");
    // Applies to this transaction alone and makes this side slow to look for deadlocks, which
    // decides who becomes the victim.
    EXPECT_EQ(other.Run("SET LOCAL deadlock_timeout = '60s'"), "");
    EXPECT_EQ(other.Run("UPDATE \"FREQ\" SET frequency = 30 WHERE \"spotTime\" = '3'"), "");

    std::promise<void> other_holds_both;
    // Must be set before the writer thread starts, as the session's callback reads it on that
    // thread without a lock.
    recorder.after_rollback = other_holds_both.get_future().share();
    ::testing::internal::CaptureStderr();
    Status outcome;
    std::jthread writer([&] { outcome = write(); });
    // Counts sessions of this database that wait for a lock, leaving out the other side and the
    // session that runs this query, so that the writer is the one that remains.
    const std::string waiting = fmt::format(
        "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND pid <> "
        "{} AND pid <> pg_backend_pid() AND wait_event_type = 'Lock'",
        other.Pid());
    // Polls for up to 30 seconds, 3000 times 10 ms. Asking for row 1 before the writer holds it
    // would let the other side take both rows, and there would be no deadlock.
    for (int i = 0; i < 3000 && database.Scalar(waiting) == "0"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(database.Scalar(waiting), "1") << "the writer never waited for row 3";
    // Closes the circle: the other side now waits for row 1.
    EXPECT_TRUE(other.Send("UPDATE \"FREQ\" SET frequency = 10 WHERE \"spotTime\" = '1'"));
    // Returns once the server has stopped the writer and its rollback has released row 1. An empty
    // error confirms that the other side was not the victim.
    EXPECT_EQ(other.Finish(), "");
    // The other side now holds both rows, so a retry that starts at once can only queue behind it
    // until the COMMIT below. The writer therefore writes last and its values replace the 30 and
    // 10 set here.
    other_holds_both.set_value();
    EXPECT_EQ(other.Run("COMMIT"), "");
    // The outcome is written by the writer thread, so it may be read only after the join.
    writer.join();
    return {outcome, ::testing::internal::GetCapturedStderr()};
}

// The write succeeded after one logged retry, and logged nothing else.
void ExpectWrittenAfterOneRetry(const Status& outcome, const std::string& logged) {
    // The outcome alone would not show a retry. The exact line with "1 of 3" proves that one took
    // place, and the newline count rules out a second.
    EXPECT_TRUE(outcome.ok()) << outcome.error().text();
    EXPECT_NE(logged.find("saving FREQ rows: ERROR: deadlock detected (SQLSTATE 40P01); trying "
                          "again (1 of 3)\n"),
              std::string::npos)
        << logged;
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
}

TEST_F(UpsertTest, AGroupThatMeetsADeadlockIsLoggedAndWrittenAgain) {
    // The two rows must exist beforehand, since the deadlock is built from locks on stored rows.
    // The recorder is not cleared afterwards, so this write's BEGIN and COMMIT open the list
    // compared at the end.
    ASSERT_TRUE(InsertWithUpdateOnConflict(*db_, kFreq,
                                           Packed({FreqRow("d", "1", 1.0), FreqRow("d", "3", 3.0)}))
                    .ok());
    auto [outcome, logged] = WriteIntoADeadlock(*database_, recorder_, [&] {
        // Locks row 1, then waits for row 3.
        return InsertWithUpdateOnConflict(
            *db_, kFreq, Packed({FreqRow("d", "3", 33.0), FreqRow("d", "1", 11.0)}));
    });

    ExpectWrittenAfterOneRetry(outcome, logged);
    EXPECT_EQ(database_->Query("SELECT \"spotTime\", frequency FROM \"FREQ\" ORDER BY 1"),
              (std::vector<std::vector<std::string>>{{"1", "11"}, {"3", "33"}}));
    EXPECT_EQ(recorder_.Controls(), (std::vector<std::string>{"BEGIN", "COMMIT", "BEGIN",
                                                              "ROLLBACK", "BEGIN", "COMMIT"}));
}

// Parts lock their rows part by part, not in one key order: a deadlock there makes the whole
// write go again, in one key order.
TEST_F(UpsertTest, PartsThatMeetADeadlockAreWrittenAgainWhole) {
    ASSERT_TRUE(InsertWithUpdateOnConflict(*db_, kFreq,
                                           Packed({FreqRow("d", "1", 1.0), FreqRow("d", "3", 3.0)}))
                    .ok());
    // Removes the BEGIN and COMMIT of the seeding write, so that the list at the end starts with
    // the parted write.
    recorder_.Clear();
    auto [outcome, logged] = WriteIntoADeadlock(*database_, recorder_, [&] {
        PartedUpsert write(*db_, kFreq, nullptr);
        // The first part locks row 1; the second waits for row 3.
        Status written = write.Add(Packed({FreqRow("d", "1", 11.0)}));
        if (written) {
            // Row "4" does not exist yet and no other session wants it. Its presence in the final
            // table shows that rows outside the conflict come through the retry as well.
            written = write.Add(Packed({FreqRow("d", "3", 33.0), FreqRow("d", "4", 44.0)}));
        }
        return written ? write.Commit() : written;
    });

    ExpectWrittenAfterOneRetry(outcome, logged);
    // The value 11 for row 1 came from the first part, whose work was rolled back. Finding it
    // stored shows that the retry sends earlier parts again and not just the one that failed.
    EXPECT_EQ(database_->Query("SELECT \"spotTime\", frequency FROM \"FREQ\" ORDER BY 1"),
              (std::vector<std::vector<std::string>>{{"1", "11"}, {"3", "33"}, {"4", "44"}}));
    EXPECT_EQ(recorder_.Controls(),
              (std::vector<std::string>{"BEGIN", "ROLLBACK", "BEGIN", "COMMIT"}));
}

TEST_F(UpsertTest, SendsEveryStatementOfAGroupInOneKeyOrder) {
    // The server numbers new rows in the order it receives them, across all statements.
    std::vector<Row> rows = FreqRows(2500);
    std::shuffle(rows.begin(), rows.end(), std::mt19937(7));
    ASSERT_TRUE(InsertWithUpdateOnConflict(*db_, kFreq, Packed(rows)).ok());
    EXPECT_EQ(recorder_.InsertSizes(), (std::vector<std::size_t>{7000, 7000, 3500}));
    // Counts rows whose place by id differs from their place by key, so 0 means the order matched
    // throughout. Subtracting the smallest id makes the ids start at 1, and the "C" collation
    // compares bytes, whereas the database's own collation could sort digits and letters
    // differently. The snapshot is the same in these rows, so spotTime alone decides.
    EXPECT_EQ(database_->Scalar("SELECT count(*) FROM (SELECT id, row_number() OVER (ORDER BY "
                                "\"spotTime\" COLLATE \"C\") AS place FROM \"FREQ\") AS r "
                                "WHERE id - (SELECT min(id) FROM \"FREQ\") + 1 <> place"),
              "0");
}

// Keys that share their first 11 bytes or more, and differ in the first column or only in the
// second, go in the order of their whole keys.
TEST_F(UpsertTest, SendsKeysThatShareTheirFirstBytesInKeyOrder) {
    // The first round splits the rows between two snapshots that differ in their last letter; the
    // second gives them one snapshot, so that the second column alone decides the order.
    for (const bool one_run : {false, true}) {
        SCOPED_TRACE(one_run ? "one snapshot" : "two snapshots");
        database_->Query("TRUNCATE \"FREQ\"");
        std::vector<Row> rows;
        for (int i = 0; i < 3000; ++i) {
            // 7919 and 3000 have no common factor, so the 3000 rows get 3000 different numbers.
            // Row 1, for example, gets 7919 modulo 3000, which is 1919, and the key "2021-03-04
            // 01919". The zero padding keeps byte order equal to numeric order.
            rows.push_back(FreqRow(one_run || i % 2 == 0 ? "2021-03-04 run A" : "2021-03-04 run B",
                                   fmt::format("2021-03-04 {:05}", i * 7919 % 3000), i));
        }
        std::shuffle(rows.begin(), rows.end(), std::mt19937(11));
        ASSERT_TRUE(InsertWithUpdateOnConflict(*db_, kFreq, Packed(rows)).ok());
        // TRUNCATE does not restart the id sequence by default, so the second round begins at a
        // higher id; measuring from the smallest id makes the check hold for both.
        EXPECT_EQ(database_->Scalar(
                      "SELECT count(*) FROM (SELECT id, row_number() OVER (ORDER BY "
                      "\"reportSnapshotTime\" COLLATE \"C\", \"spotTime\" COLLATE \"C\") AS place "
                      "FROM \"FREQ\") AS r WHERE id - (SELECT min(id) FROM \"FREQ\") + 1 <> place"),
                  "0");
    }
}

TEST_F(UpsertTest, StoresANulCharacterOfATextAsTheReplacementCharacter) {
    UpsertNotes notes;
    // The lengths are given because a string built from a plain literal would end at the first
    // NUL. PostgreSQL text cannot hold that character, so each one is replaced: two of them become
    // two replacement characters.
    std::vector<Row> rows = {FreqRow("d", std::string("a\0b", 3), 1.0),
                             FreqRow("d", "c", 2.0, std::string("\0\0", 2))};
    ASSERT_TRUE(InsertWithUpdateOnConflict(*db_, kFreq, Packed(rows), &notes).ok());
    EXPECT_EQ(database_->Query("SELECT \"spotTime\", \"activeFlag\" FROM \"FREQ\" ORDER BY 1"),
              (std::vector<std::vector<std::string>>{{"a\uFFFDb", "Y"}, {"c", "\uFFFD\uFFFD"}}));
    EXPECT_EQ(notes.nul_columns, (std::set<std::string_view>{"spotTime", "activeFlag"}));
}

// Parts go as they come, in one transaction: the later part's row of a key wins, and nothing is
// stored until the commit, nor when the write is dropped before it.
TEST_F(UpsertTest, PartsOfOneWriteAreCommittedTogetherAndTheLaterPartWins) {
    {
        PartedUpsert dropped(*db_, kFreq, nullptr);
        // The block ends without a commit, so the destructor has to undo the rows already sent.
        ASSERT_TRUE(dropped.Add(Packed(FreqRows(3))).ok());
    }
    EXPECT_EQ(database_->Scalar("SELECT count(*) FROM \"FREQ\""), "0");
    recorder_.Clear();

    PartedUpsert write(*db_, kFreq, nullptr);
    ASSERT_TRUE(
        write.Add(Packed({FreqRow("2021-03-04", "2", 1.0), FreqRow("2021-03-04", "1", 1.0)})).ok());
    ASSERT_TRUE(
        write.Add(Packed({FreqRow("2021-03-04", "3", 2.0), FreqRow("2021-03-04", "2", 2.0)})).ok());
    // The count is read through another session, which cannot see uncommitted rows, so 0 is
    // expected although both parts have been sent.
    EXPECT_EQ(database_->Scalar("SELECT count(*) FROM \"FREQ\""), "0");
    ASSERT_TRUE(write.Commit().ok());
    EXPECT_EQ(database_->Query("SELECT \"spotTime\", frequency FROM \"FREQ\" ORDER BY 1"),
              (std::vector<std::vector<std::string>>{{"1", "1"}, {"2", "2"}, {"3", "2"}}));
    EXPECT_EQ(recorder_.Controls(), (std::vector<std::string>{"BEGIN", "COMMIT"}));
    // Key "2" is sent in both parts. Repeated keys are dropped within a part but not across parts,
    // since the earlier one has already gone out; the second statement overwrites it through the
    // conflict clause.
    EXPECT_EQ(recorder_.InsertSizes(), (std::vector<std::size_t>{14, 14}));
}

// Groups larger than kMaxRowsAsValues go as one array per column, kMaxRowsPerArrayInsert rows a
// statement.
class ArrayUpsertTest : public UpsertTest {};

TEST_F(ArrayUpsertTest, FillsAnEmptyTableInKeyOrderAndReplacesTheRowsOfAFullOne) {
    std::vector<Row> rows = FreqRows(12000);
    std::shuffle(rows.begin(), rows.end(), std::mt19937(3));
    ASSERT_TRUE(InsertWithUpdateOnConflict(*db_, kFreq, Packed(rows)).ok());
    // Each statement carries one parameter per column, so 7 appears whatever the number of rows.
    // The 12000 rows take three statements.
    EXPECT_EQ(recorder_.InsertSizes(), (std::vector<std::size_t>{7, 7, 7}));
    EXPECT_EQ(recorder_.Controls(), (std::vector<std::string>{"BEGIN", "COMMIT"}));
    EXPECT_EQ(database_->Scalar("SELECT count(*) FROM (SELECT id, row_number() OVER (ORDER BY "
                                "\"spotTime\" COLLATE \"C\") AS place FROM \"FREQ\") AS r "
                                "WHERE id - (SELECT min(id) FROM \"FREQ\") + 1 <> place"),
              "0");
    // The sum of the ids changes if rows are replaced by new ones, and a single distinct
    // created_on shows that the three statements share one batch time.
    const std::string kept = "SELECT count(*), sum(id), count(DISTINCT created_on) FROM \"FREQ\"";
    const std::string before = database_->Query(kept)[0][1];
    EXPECT_EQ(database_->Query(kept)[0], (std::vector<std::string>{"12000", before, "1"}));

    for (Row& row : rows) {
        // The frequency is taken from the row's own key because the rows are shuffled and their
        // index says nothing. The last query compares the two again, which would show column
        // arrays that had slipped against each other.
        row.values[6] = std::stod(std::get<std::string>(row.values[5]));
        std::get<std::string>(row.values[7]) = "N";
    }
    std::shuffle(rows.begin(), rows.end(), std::mt19937(4));
    ASSERT_TRUE(InsertWithUpdateOnConflict(*db_, kFreq, Packed(rows)).ok());
    EXPECT_EQ(database_->Query(kept)[0], (std::vector<std::string>{"12000", before, "1"}));
    EXPECT_EQ(database_->Scalar("SELECT count(*) FROM \"FREQ\" WHERE \"activeFlag\" = 'N' AND "
                                "updated_on > created_on AND frequency = \"spotTime\"::int"),
              "12000");
}

TEST_F(ArrayUpsertTest, KeepsTheLastRowOfAKeyThatComesTwiceInOneStatement) {
    std::vector<Row> rows = FreqRows(4500);
    // Two keys are set up to cross: "4400" comes at rows 10 and 4400, and "10" now comes at row
    // 4401 alone. Key "4401" disappears, so 4499 distinct keys remain and the query for three keys
    // finds two rows.
    rows[10] = FreqRow("2021-03-04", "4400", 1.0);
    rows[4400] = FreqRow("2021-03-04", "4400", 2.0);
    rows[4401] = FreqRow("2021-03-04", "10", 3.0);
    ASSERT_TRUE(InsertWithUpdateOnConflict(*db_, kFreq, Packed(rows)).ok());
    EXPECT_EQ(recorder_.InsertSizes(), (std::vector<std::size_t>{7}));
    EXPECT_EQ(database_->Query("SELECT \"spotTime\", frequency FROM \"FREQ\" WHERE \"spotTime\" "
                               "IN ('10', '4400', '4401') ORDER BY 1"),
              (std::vector<std::vector<std::string>>{{"10", "3"}, {"4400", "2"}}));
    EXPECT_EQ(database_->Scalar("SELECT count(*) FROM \"FREQ\""), "4499");
}

TEST_F(ArrayUpsertTest, StoresEachKindAsTheStatementsOfValuesDo) {
    ElexonTime at;
    ASSERT_TRUE(at.ReadText("2021-03-04 05:06:07").ok());
    auto kinds_row = [&](std::string name, std::int64_t big) {
        return Row{{std::uint64_t{0}, Stamp{}, Stamp{}, std::string("KINDS"), std::move(name), 0.1f,
                    -1234.5e-7, std::int64_t{-7}, big, at, ElexonDate{}}};
    };
    // A single row goes out as plain values and serves as the reference for the row named
    // "arrays", which has the same contents apart from the name.
    ASSERT_TRUE(InsertWithUpdateOnConflict(*db_, kKinds, Packed({kinds_row("values", 1)})).ok());
    std::vector<Row> rows;
    for (int i = 0; i < 4001; ++i) {
        rows.push_back(kinds_row(std::to_string(i), i));
    }
    // Replaces the rows named "0" and "1", so the names stay distinct and the count of 4001 is
    // unchanged. The second one combines a NUL in the name with the smallest 64-bit integer, to
    // try both through the array form.
    rows[0] = kinds_row("arrays", 1);
    rows[1] = kinds_row(std::string("nul\0", 4), std::numeric_limits<std::int64_t>::min());
    UpsertNotes notes;
    ASSERT_TRUE(InsertWithUpdateOnConflict(*db_, kKinds, Packed(rows), &notes).ok());
    const std::string columns =
        "SELECT single::text, double::text, small, big, at, day, updated_on = created_on FROM "
        "\"Kinds\" WHERE name = ";
    const auto by_values = database_->Query(columns + "'values'");
    ASSERT_EQ(by_values.size(), 1u);
    EXPECT_EQ(database_->Query(columns + "'arrays'"), by_values);
    EXPECT_EQ(database_->Scalar("SELECT big FROM \"Kinds\" WHERE name = 'nul\uFFFD'"),
              "-9223372036854775808");
    EXPECT_EQ(notes.nul_columns, (std::set<std::string_view>{"name"}));
}

TEST_F(ArrayUpsertTest, AStatementUnansweredWithinTheLimitFailsAndIsLogged) {
    SessionOptions options = recorder_.Options();
    // The limit applies to a session of the test's own, so the fixture's session keeps its usual
    // one for the write at the end.
    options.answer_limit = std::chrono::seconds(1);
    auto session = DbSession::Open(database_->Options(), options);
    ASSERT_TRUE(session) << session.error().text();
    Locker other(*database_);
    ASSERT_EQ(other.Run("BEGIN"), "");
    // Without a mode this takes the strongest table lock, which an insert has to wait for. The
    // transaction stays open, so the write cannot be answered before the limit passes.
    ASSERT_EQ(other.Run("LOCK TABLE \"FREQ\""), "");

    Status failed = InsertWithUpdateOnConflict(**session, kFreq, Packed(FreqRows(4500)));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().text(), "no answer from the database server within 1 s");
    ASSERT_EQ(recorder_.log.size(), 1u);
    // Each array shows its first elements and how many it holds.
    EXPECT_NE(recorder_.log[0].find("SELECT * FROM unnest(ARRAY['"), std::string::npos)
        << recorder_.log[0];
    // The record type is the same in each row, so its array shows as a run of equal values, which
    // makes it easy to recognise in the shortened log text.
    EXPECT_NE(recorder_.log[0].find(",ARRAY['FREQ','FREQ',"), std::string::npos);
    EXPECT_NE(recorder_.log[0].find("] (4500 values)::text[]"), std::string::npos);
    EXPECT_EQ(other.Run("COMMIT"), "");

    // Once the lock is released, the same rows go through on the fixture's session, so the write
    // that ran out of time leaves nothing behind that blocks the table.
    ASSERT_TRUE(InsertWithUpdateOnConflict(*db_, kFreq, Packed(FreqRows(4500))).ok());
    EXPECT_EQ(database_->Scalar("SELECT count(*) FROM \"FREQ\""), "4500");
}

}  // namespace
}  // namespace tarnwick
