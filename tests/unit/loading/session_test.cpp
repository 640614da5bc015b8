/*
 * Checks what a session sends to PostgreSQL, what it logs, and how it opens, shares and replaces
 * connections. A Recorder supplies the session's options, whose two callbacks copy each reported
 * statement and log entry; the tests compare these copies with the results and with what the test
 * database sees over its own connection. The callbacks hold the recorder's address, so it must
 * stay in place and outlive the session.
 */
#include "loading/session.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "tests/support/test_database.hpp"

namespace tarnwick {
namespace {

// What a session sent and logged, gathered from any thread.
struct Recorder {
    // Guards the three vectors below. It is not recursive, so a method that holds it must not call
    // another that takes it. Tests that read the vectors directly do so when no thread of theirs
    // is running.
    std::mutex lock;
    std::vector<SentStatement> sent;
    std::vector<std::string> texts;  // the sql of each sent statement, kept alive
    std::vector<std::string> log;    // every entry, slow ones included

    // The entries of failures: whether a statement is slow depends on the machine's load.
    std::vector<std::string> Failures() {
        std::lock_guard guard(lock);
        std::vector<std::string> failures;
        for (const std::string& entry : log) {
            if (!testing::IsSlowEntry(entry)) {
                failures.push_back(entry);
            }
        }
        return failures;
    }

    SessionOptions Options() {
        SessionOptions options;
        options.log_sink = [this](std::string_view entry) {
            std::lock_guard guard(lock);
            log.emplace_back(entry);
        };
        options.observer = [this](const SentStatement& statement) {
            std::lock_guard guard(lock);
            // Both vectors grow under one lock, so index i means the same statement in each.
            // PreparedTextCount depends on this pairing.
            texts.emplace_back(statement.sql);
            sent.push_back(statement);
        };
        return options;
    }
    std::vector<std::string> Texts() {
        std::lock_guard guard(lock);
        return texts;
    }
    // The number of distinct statement texts prepared so far.
    std::size_t PreparedTextCount() {
        std::lock_guard guard(lock);
        // A set, so a text prepared on four connections counts once.
        std::set<std::string> prepared;
        for (std::size_t i = 0; i < sent.size(); ++i) {
            if (sent[i].prepared_on_first) {
                prepared.insert(texts[i]);
            }
        }
        return prepared.size();
    }
};

class SessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TARNWICK_REQUIRE_PG_SERVER(server);
        database_.emplace(server);
        auto session = DbSession::Open(database_->Options(), recorder_.Options());
        ASSERT_TRUE(session) << session.error().text();
        session_ = std::move(*session);
    }

    // The order matters at the end of a test: the session is destroyed first, while the recorder
    // its callbacks write to and the database it is connected to still exist.
    std::optional<testing::TestDatabase> database_;
    Recorder recorder_;
    std::unique_ptr<DbSession> session_;
};

TEST_F(SessionTest, SetsTheLondonTimeZoneOnEveryConnection) {
    auto zone = session_->Exec("SELECT current_setting('TimeZone')");
    ASSERT_TRUE(zone) << zone.error().text();
    EXPECT_EQ(zone->get(0, 0), "Europe/London");
    // NOW() is shown at London's offset of the day, whatever the machine's zone.
    auto offsets = session_->Exec(
        "SELECT to_char(NOW(), 'OF'), to_char(extract(epoch FROM (NOW() AT TIME ZONE "
        "'Europe/London') - (NOW() AT TIME ZONE 'UTC')) / 3600, 'FM00')");
    ASSERT_TRUE(offsets) << offsets.error().text();
    // The first column has a sign and hours, the second just two digits of hours. In summer the
    // London clock is 1 hour ahead of UTC, giving "01" and so "+01"; in winter both sides are
    // "+00".
    EXPECT_EQ(offsets->get(0, 0), "+" + std::string(offsets->get(0, 1)));
}

TEST_F(SessionTest, PreparesEachTextOncePerConnection) {
    SqlParams params;
    params.Integer(7);
    for (int i = 0; i < 3; ++i) {
        auto result = session_->Exec("SELECT $1::int + 1", params);
        ASSERT_TRUE(result) << result.error().text();
        EXPECT_EQ(result->get(0, 0), "8");
    }
    ASSERT_TRUE(session_->Exec("SELECT 2"));
    // Four statements for four calls: the setting of the time zone on a new connection is not
    // reported to the observer.
    ASSERT_EQ(recorder_.sent.size(), 4u);
    EXPECT_TRUE(recorder_.sent[0].prepared_on_first);
    EXPECT_FALSE(recorder_.sent[1].prepared_on_first);
    EXPECT_FALSE(recorder_.sent[2].prepared_on_first);
    EXPECT_TRUE(recorder_.sent[3].prepared_on_first);
    EXPECT_EQ(recorder_.PreparedTextCount(), 2u);
    // The query leaves out its own backend, so the 1 is the session's connection, which served all
    // four statements.
    EXPECT_EQ(database_->Scalar("SELECT count(*) FROM pg_stat_activity WHERE datname = '" +
                                database_->name() + "' AND pid <> pg_backend_pid()"),
              "1");
}

// The same value goes in once as a binary float and once as its shortest decimal text, and both
// must come out as the same numeric. For 1e20 the text is "1e+20", which numeric shows as
// 100000000000000000000; for -0.0 both give 0, since numeric has no negative zero.
TEST_F(SessionTest, StoresABinaryFloatAsItsShortestDecimalTextWould) {
    std::vector<double> values = {0.1,
                                  static_cast<double>(0.1f),
                                  12.5,
                                  -3.0,
                                  -0.0,
                                  1e5,
                                  1e20,
                                  1.5e-7,
                                  1e-5,
                                  0.3,
                                  50.005,
                                  123456789.125,
                                  -1234.5,
                                  9999.9999,
                                  1e4,
                                  5e-324,
                                  1.7976931348623157e308};
    // The fixed seed gives the same values on each run, so a failure can be repeated. Bit patterns
    // that are infinite or not a number are skipped here and checked further down.
    std::mt19937_64 bits(13);
    while (values.size() < 300) {
        double value = std::bit_cast<double>(bits());
        if (std::isfinite(value)) {
            values.push_back(value);
            // Random bit patterns are mostly extreme values, so each is joined by an ordinary one
            // with up to three decimals, from -1000 to 999.999.
            values.push_back(
                static_cast<double>(static_cast<std::int64_t>(bits() % 2'000'000) - 1'000'000) /
                1000);
        }
    }
    for (double value : values) {
        SqlParams params;
        params.Float(value).Text(fmt::format("{}", value));
        auto stored = session_->Exec("SELECT $1::text, $2::numeric::text", params);
        ASSERT_TRUE(stored) << stored.error().text();
        EXPECT_EQ(stored->get(0, 0), stored->get(0, 1)) << fmt::format("{}", value);
    }
    SqlParams specials;
    // The smallest 64-bit integer is written as a subtraction because its digits alone do not fit
    // a signed literal.
    specials.Float(std::nan(""))
        .Float(HUGE_VAL)
        .Float(-HUGE_VAL)
        .Integer(-9223372036854775807 - 1)
        .Integer(32767);
    auto shown =
        session_->Exec("SELECT $1::text, $2::text, $3::text, $4::text, $5::smallint", specials);
    ASSERT_TRUE(shown) << shown.error().text();
    for (int column = 0; column < 5; ++column) {
        EXPECT_EQ(shown->get(0, column),
                  (std::vector<std::string_view>{"NaN", "Infinity", "-Infinity",
                                                 "-9223372036854775808", "32767"}[column]));
    }
}

// If transactions shared a connection or waited for one another, the tasks could not all be begun
// at the same time.
TEST_F(SessionTest, OpensConnectionsOnDemandForConcurrentTransactions) {
    // Each task holds its transaction open until all have begun, so each needs a connection.
    constexpr int kTasks = 4;
    std::mutex lock;
    std::condition_variable all_begun;
    int begun = 0;
    std::vector<std::thread> tasks;
    std::vector<int> connection_of(kTasks);
    for (int t = 0; t < kTasks; ++t) {
        tasks.emplace_back([&, t] {
            auto transaction = session_->Begin();
            // A failed ASSERT leaves just this lambda. The other tasks then wait out their time
            // limit and the test still ends.
            ASSERT_TRUE(transaction) << transaction.error().text();
            auto pid = transaction->Exec("SELECT pg_backend_pid()");
            ASSERT_TRUE(pid) << pid.error().text();
            // Each task writes its own element of a vector sized beforehand, so this needs no
            // lock.
            connection_of[t] = std::stoi(std::string(pid->get(0, 0)));
            std::unique_lock guard(lock);
            ++begun;
            all_begun.notify_all();
            all_begun.wait_for(guard, std::chrono::seconds(20), [&] { return begun == kTasks; });
            // Released before the commit, so that the other tasks can wake while this one talks to
            // the server.
            guard.unlock();
            EXPECT_TRUE(transaction->Commit().ok());
        });
    }
    for (auto& task : tasks) {
        task.join();
    }
    // std::unique finds equal neighbours only, so the process ids must be sorted first.
    std::sort(connection_of.begin(), connection_of.end());
    EXPECT_EQ(std::unique(connection_of.begin(), connection_of.end()), connection_of.end());
    // The same text was prepared once on each of the connections.
    int preparations = 0;
    for (const SentStatement& sent : recorder_.sent) {
        preparations += sent.sql == "SELECT pg_backend_pid()" && sent.prepared_on_first;
    }
    EXPECT_EQ(preparations, kTasks);
    // BEGIN and COMMIT were sent as well, but they are not among the prepared texts.
    EXPECT_EQ(recorder_.PreparedTextCount(), 1u);
}

TEST_F(SessionTest, KeepsNothingOfATransactionThatIsRolledBackOrDropped) {
    ASSERT_TRUE(session_->Exec("CREATE TABLE \"T\" (\"v\" int)"));
    {
        auto transaction = session_->Begin();
        ASSERT_TRUE(transaction);
        ASSERT_TRUE(transaction->Exec("INSERT INTO \"T\" VALUES (1)"));
        transaction->Rollback();
    }
    {
        // No Rollback is called here: leaving the block destroys the transaction, and that must
        // undo the insert.
        auto transaction = session_->Begin();
        ASSERT_TRUE(transaction);
        ASSERT_TRUE(transaction->Exec("INSERT INTO \"T\" VALUES (2)"));
    }
    {
        auto transaction = session_->Begin();
        ASSERT_TRUE(transaction);
        ASSERT_TRUE(transaction->Exec("INSERT INTO \"T\" VALUES (3)"));
        EXPECT_TRUE(transaction->Commit().ok());
    }
    EXPECT_EQ(database_->Scalar("SELECT string_agg(v::text, ',') FROM \"T\""), "3");
    auto texts = recorder_.Texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "BEGIN"), 3);
    // One from the explicit call and one from the dropped transaction. A transaction already
    // rolled back or committed sends no second one when it is destroyed.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "ROLLBACK"), 2);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "COMMIT"), 1);
    EXPECT_TRUE(recorder_.Failures().empty()) << "transaction control is never logged";
}

TEST_F(SessionTest, LogsAFailedStatementWithItsValuesAndReturnsTheServerError) {
    SqlParams params;
    params.Text("it's").Integer(5);
    auto failed =
        session_->Exec("SELECT * FROM \"Missing\" WHERE \"a\" = $1 AND \"b\" = $2", params);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text(), "ERROR: relation \"Missing\" does not exist (SQLSTATE 42P01)");
    std::vector<std::string> failures = recorder_.Failures();
    ASSERT_EQ(failures.size(), 1u);
    const std::string& entry = failures[0];
    EXPECT_NE(entry.find("tests/unit/loading/session_test.cpp:"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\x1b[35;1mERROR: relation \"Missing\" does not exist (SQLSTATE 42P01)\n"),
              std::string::npos)
        << entry;
    // The backslash before the quote is the log's notation, not SQL's, and the values take the
    // place of $1 and $2 just for reading. No row count exists for a failed statement, hence "-".
    EXPECT_NE(entry.find("[rows:-]\x1b[0m SELECT * FROM \"Missing\" WHERE \"a\" = 'it\\'s' AND "
                         "\"b\" = 5\n"),
              std::string::npos)
        << entry;
}

TEST_F(SessionTest, LogsAStatementSlowerThan200Milliseconds) {
    ASSERT_TRUE(session_->Exec("SELECT 1"));  // opens the connection before the timed statement
    auto slow = session_->Exec("SELECT pg_sleep(0.25)");
    ASSERT_TRUE(slow) << slow.error().text();
    ASSERT_FALSE(recorder_.log.empty());
    // The last entry is taken, since on a busy machine an earlier statement may have been slow
    // too.
    const std::string& entry = recorder_.log.back();
    EXPECT_NE(entry.find("\x1b[32mtests/unit/loading/session_test.cpp:"), std::string::npos)
        << entry;
    EXPECT_NE(entry.find(" \x1b[33mSLOW SQL >= 200ms\n\x1b[0m\x1b[31;1m["), std::string::npos)
        << entry;
    EXPECT_TRUE(entry.ends_with("ms] \x1b[33m[rows:1]\x1b[35m SELECT pg_sleep(0.25)\x1b[0m\n"))
        << entry;
}

// The loss shows at the next statement, which fails and is not sent again by itself. The dead
// connection is then given up, so the statement after it gets a new one.
TEST_F(SessionTest, DropsAConnectionThatTheServerClosed) {
    auto pid = session_->Exec("SELECT pg_backend_pid()");
    ASSERT_TRUE(pid);
    database_->Query("SELECT pg_terminate_backend(" + std::string(pid->get(0, 0)) + ")");
    auto lost = session_->Exec("SELECT 1");
    EXPECT_FALSE(lost);
    auto again = session_->Exec("SELECT 1");
    EXPECT_TRUE(again) << again.error().text();
}

TEST(SessionOpen, ChecksTheOptionsWithoutContactingAServer) {
    std::vector<std::string> log;
    SessionOptions options;
    options.log_sink = [&](std::string_view entry) { log.emplace_back(entry); };
    // This address is reserved for documentation, so success here means that opening a session
    // makes no connection; an unreachable server would show at the first statement.
    auto session = DbSession::Open(DbOptions{"192.0.2.1", "u", "x", "none", 1}, options);
    EXPECT_TRUE(session);
    EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace tarnwick
