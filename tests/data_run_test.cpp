// Whole data runs of the built program: it runs on a pseudo-terminal, the password is typed at the
// hidden prompt, the fake BMRS API and update service answer on the loopback ports of test builds,
// and the rows land in a database of the test's own on the server the PG* variables name.

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <signal.h>
#include <sys/socket.h>

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "settings/settings.hpp"
#include "tests/pty_process.hpp"
#include "tests/support/fakes/fake_bmrs_api.hpp"
#include "tests/support/fakes/fake_update_service.hpp"
#include "tests/support/test_database.hpp"

namespace tarnwick::testing {
namespace {

using namespace std::chrono_literals;

std::string Template(const std::string& name) {
    std::ifstream in(std::string(TARNWICK_SOURCE_DIR) + "/testdata/e2e/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_FALSE(text.str().empty()) << "missing test data " << name;
    return text.str();
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// "2021-03-01" -> "2021-03-02".
std::string NextDate(const std::string& date) {
    using namespace std::chrono;
    year_month_day day{year{std::stoi(date.substr(0, 4))},
                       month{static_cast<unsigned>(std::stoi(date.substr(5, 2)))},
                       std::chrono::day{static_cast<unsigned>(std::stoi(date.substr(8, 2)))}};
    year_month_day next{sys_days{day} + days{1}};
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(next.year()),
                       static_cast<unsigned>(next.month()), static_cast<unsigned>(next.day()));
}

// The date and time at which settlement period `period` of `date` starts (period 49 is the next
// day's midnight).
std::string PeriodStart(const std::string& date, int period) {
    int minutes = (period - 1) * 30;
    const std::string clock = fmt::format("{:02}:{:02}:00", minutes / 60 % 24, minutes % 60);
    return (minutes >= 24 * 60 ? NextDate(date) : date) + " " + clock;
}

std::string NoContent() {
    return ReplaceAll(Template("no-content.xml"), "{{query}}", "");
}

// Periods 1 to 48 of a date answer with the three BOD items of the template; the API has no
// content for the periods 49 and 50 that the walk also asks for.
std::string BodAnswer(const BmrsCall& call) {
    const std::string date = call.query.at("SettlementDate");
    const int period = std::stoi(call.query.at("SettlementPeriod"));
    if (period > 48) {
        return NoContent();
    }
    std::string body = Template("BOD.xml");
    body = ReplaceAll(body, "{{date}}", date);
    body = ReplaceAll(body, "{{period}}", std::to_string(period));
    body = ReplaceAll(body, "{{timeFrom}}", PeriodStart(date, period));
    body = ReplaceAll(body, "{{timeTo}}", PeriodStart(date, period + 1));
    return ReplaceAll(body, "{{query}}", "");
}

// The 30 FREQ items of the real response, with the requested date as their snapshot date.
std::string FreqAnswer(const BmrsCall& call) {
    return ReplaceAll(Template("FREQ.xml"), "{{date}}",
                      call.query.at("FromDateTime").substr(0, 10));
}

// The same items with other values: every frequency 50.xxx instead of 49.xxx, and inactive.
std::string ChangedFreqAnswer(const BmrsCall& call) {
    std::string body = ReplaceAll(FreqAnswer(call), "<frequency>49.", "<frequency>50.");
    return ReplaceAll(body, "<activeFlag>Y</activeFlag>", "<activeFlag>N</activeFlag>");
}

// The same items with zoned times: a GMT snapshot on a summer date, and one GMT spot time.
std::string ZonedFreqAnswer(const BmrsCall&) {
    std::string body = ReplaceAll(Template("FREQ.xml"), "{{date}}", "2021-07-04 23:30:00:GMT");
    return ReplaceAll(body, "<spotTime>19:30:15</spotTime>",
                      "<spotTime>2021-07-04 22:30:15:GMT</spotTime>");
}

// One FREQ item among many record types that have no table, each sent twice, and one whose name
// holds a tab and a line end.
constexpr int kUnknownTypes = 100'000;
std::string ManyUnknownTypesAnswer(const BmrsCall& call) {
    std::string body = FreqAnswer(call);
    std::string unknown = "<item><recordType>BAD&#9;TYPE&#10;X</recordType></item>";
    for (int i = 0; i < kUnknownTypes; ++i) {
        const std::string item = fmt::format("<item><recordType>U{}</recordType></item>", i);
        unknown += item;
        unknown += item;
    }
    const std::string list_end = "</responseList>";
    return body.insert(body.find(list_end), unknown);
}

// A loopback port that nobody listens on while the object lives: connections are refused.
class ClosedPort {
  public:
    ClosedPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "could not bind a loopback socket";
        }
        port_ = ntohs(address.sin_port);
    }
    ~ClosedPort() { ::close(fd_); }
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    std::string port() const { return std::to_string(port_); }

  private:
    int fd_;
    int port_ = 0;
};

struct DataRunOutcome {
    std::optional<int> status;  // empty when the program was still running at the time limit
    std::string console;        // what the user saw
    std::string errors;         // standard error: the log lines
    std::string errors_before_password;
};

struct Connection {
    std::string host;
    std::string port;
    std::string user;
    std::string password;
    std::string dbname;
};

class ProgramDataRun : public DatabaseTest {
  protected:
    Connection TestConnection() const {
        return {server_->host, server_->port, server_->user, server_->password, database_->name()};
    }

    // Runs the data run as a user would: starts it, types the password at the hidden prompt and
    // waits at most `limit` for it to end.
    DataRunOutcome RunData(const std::string& service, const std::string& from,
                           const std::string& to, const Connection& db,
                           std::chrono::milliseconds limit,
                           std::vector<std::string> environment = {},
                           const std::string& key = "e2e-key") {
        PtyProcess program(TarnwickProgram(),
                           {"run", "-k", key, "-s", service, "-f", from, "-t", to, "-N", db.dbname,
                            "-H", db.host, "-U", db.user, "-P", db.port},
                           PtyProcess::Options{true, std::move(environment)});
        DataRunOutcome outcome;
        if (!WaitForPasswordPrompt(program)) {
            ADD_FAILURE() << "no password prompt:\n"
                          << program.Console().Output() << program.StandardError();
            return outcome;
        }
        outcome.errors_before_password = program.StandardError();
        program.Console().Type(db.password + "\r");
        outcome.status = program.Wait(limit);
        outcome.console = program.Console().Output();
        outcome.errors = program.StandardError();
        return outcome;
    }

    std::string Count(const std::string& table) {
        return database_->Scalar("SELECT count(*) FROM \"" + table + "\"");
    }

    FakeUpdateService updates_;
};

TEST_F(ProgramDataRun, PerPeriodServiceOverTwoDatesLandsEveryServedItem) {
    FakeBmrsApi bmrs(BodAnswer);
    // 100 requests, each followed by the walk's one-second pause.
    DataRunOutcome run = RunData("BOD", "2021-03-01", "2021-03-02", TestConnection(), 200s);

    ASSERT_EQ(run.status, 0) << run.console << run.errors;
    EXPECT_TRUE(Contains(run.errors,
                         " saved 288 records (BOD 288) from 100 responses, "
                         "4 without content, in "))
        << run.errors;
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1)
        << "the closing summary is the only log line of a complete run";
    EXPECT_TRUE(Contains(run.console,
                         "Database password received\r\n'BOD' from '2021-03-01 00:00:00 +0000 UTC' "
                         "to '2021-03-03 00:00:00 +0000 UTC'\r\n"))
        << run.console;
    // The progress line counts stored responses: the first date's rows once its last response
    // is stored, and at the end the summary's rows.
    EXPECT_TRUE(std::regex_search(
        run.console, std::regex("\x1b\\[u\x1b\\[K50\\.0%, 144 rows, [0-9]+ rows/s, [0-9]+ s left")))
        << run.console;
    EXPECT_TRUE(run.console.ends_with("\r\n") &&
                std::regex_search(run.console, std::regex("\x1b\\[u\x1b\\[K100\\.0%, 288 rows, "
                                                          "[0-9]+ rows/s\r\n$")))
        << run.console;

    std::vector<BmrsCall> calls = bmrs.Calls();
    ASSERT_EQ(calls.size(), 100u);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const std::map<std::string, std::string> expected{
            {"APIKey", "e2e-key"},
            {"ServiceType", "XML"},
            {"SettlementDate", i < 50 ? "2021-03-01" : "2021-03-02"},
            {"SettlementPeriod", std::to_string(i % 50 + 1)}};
        EXPECT_EQ(calls[i].service, "BOD") << "request " << i;
        EXPECT_EQ(calls[i].query, expected) << "request " << i;
    }

    // 2 dates x 48 served periods x 3 items; nothing for the periods without content.
    EXPECT_EQ(Count("BOD"), "288");
    EXPECT_EQ(database_->Query("SELECT \"settlementDate\", count(*), min(\"settlementPeriod\"), "
                               "max(\"settlementPeriod\") FROM \"BOD\" GROUP BY 1 ORDER BY 1"),
              (std::vector<std::vector<std::string>>{{"2021-03-01", "144", "1", "48"},
                                                     {"2021-03-02", "144", "1", "48"}}));
    EXPECT_EQ(
        database_->Query(
            "SELECT \"RecordType\", \"bMUnitType\", \"leadPartyName\", \"ngcBMUnitName\", "
            "\"activeFlag\", \"timeFrom\", \"timeTo\", \"bidOfferLevelFrom\"::float8, "
            "\"bidOfferLevelTo\"::float8, \"bidPrice\"::float8, \"offerPrice\"::float8, "
            "\"created_on\" IS NOT NULL AND \"created_on\" = \"updated_on\" "
            "FROM \"BOD\" WHERE \"settlementDate\" = '2021-03-02' AND \"settlementPeriod\" = 48 "
            "AND \"bmUnitID\" = 'E_HUMR-1' AND \"bidOfferPairNumber\" = 1"),
        (std::vector<std::vector<std::string>>{
            {"BOD", "E", "Saltend Cogeneration Company Limited", "HUMR-1", "Y",
             "2021-03-02 23:30:00", "2021-03-03 00:00:00", "100", "100", "-10", "120.25", "t"}}));
}

struct FreqRow {
    std::string id;
    std::string created_on;
    std::string updated_on;
};

TEST_F(ProgramDataRun, DateTimeRangeServiceLandsItsRowsAndASecondRunUpdatesThem) {
    FakeBmrsApi bmrs(FreqAnswer);
    DataRunOutcome first = RunData("FREQ", "2021-03-01", "2021-03-03", TestConnection(), 60s);
    ASSERT_EQ(first.status, 0) << first.console << first.errors;
    // The progress line adds the rows stored so far, their rate and the time left; it is drawn
    // once more as the run ends, with the summary's rows.
    EXPECT_TRUE(std::regex_search(
        first.console,
        std::regex("'FREQ' from '2021-03-01 00:00:00 \\+0000 UTC' to '2021-03-04 00:00:00 "
                   "\\+0000 UTC'\r\n\x1b\\[s\x1b\\[u\x1b\\[K33\\.3%, 30 rows, [0-9]+ rows/s, "
                   "[0-9]+ s left\x1b\\[u\x1b\\[K66\\.7%, 60 rows, [0-9]+ rows/s, [0-9]+ s "
                   "left(\x1b\\[u\x1b\\[K100\\.0%, 90 rows, [0-9]+ rows/s)+\r\n")))
        << first.console;
    std::vector<BmrsCall> calls = bmrs.Calls();
    ASSERT_EQ(calls.size(), 3u);
    const char* const days[] = {"2021-03-01", "2021-03-02", "2021-03-03", "2021-03-04"};
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const std::map<std::string, std::string> expected{
            {"APIKey", "e2e-key"},
            {"ServiceType", "XML"},
            {"FromDateTime", std::string(days[i]) + " 00:00:00"},
            {"ToDateTime", std::string(days[i + 1]) + " 00:00:00"}};
        EXPECT_EQ(calls[i].query, expected) << "request " << i;
    }

    // 3 dates x the 30 items of the response.
    EXPECT_EQ(Count("FREQ"), "90");
    const std::string by_key = " FROM \"FREQ\" ORDER BY \"reportSnapshotTime\", \"spotTime\"";
    EXPECT_EQ(
        database_->Query("SELECT \"reportSnapshotTime\", \"spotTime\", "
                         "\"frequency\"::float8, \"activeFlag\", \"RecordType\"" +
                         by_key + " LIMIT 2"),
        (std::vector<std::vector<std::string>>{{"2021-03-01", "19:30:15", "49.926", "Y", "FREQ"},
                                               {"2021-03-01", "19:30:30", "49.949", "Y", "FREQ"}}));
    std::vector<std::vector<std::string>> stamps_before =
        database_->Query("SELECT \"id\", \"created_on\", \"updated_on\"" + by_key);

    bmrs.SetAnswerRule(ChangedFreqAnswer);
    DataRunOutcome second = RunData("FREQ", "2021-03-01", "2021-03-03", TestConnection(), 60s);
    ASSERT_EQ(second.status, 0) << second.console << second.errors;
    EXPECT_EQ(bmrs.Calls().size(), 6u);

    EXPECT_EQ(Count("FREQ"), "90") << "the same keys update their rows";
    EXPECT_EQ(database_->Query("SELECT count(*) FROM \"FREQ\" WHERE \"frequency\" >= 50 AND "
                               "\"frequency\" < 51 AND \"activeFlag\" = 'N'"),
              (std::vector<std::vector<std::string>>{{"90"}}))
        << "every row holds the new values";
    EXPECT_EQ(database_->Query("SELECT \"frequency\"::float8" + by_key + " LIMIT 1"),
              (std::vector<std::vector<std::string>>{{"50.926"}}));
    std::vector<std::vector<std::string>> stamps_after =
        database_->Query("SELECT \"id\", \"created_on\", \"updated_on\"" + by_key);
    ASSERT_EQ(stamps_after.size(), stamps_before.size());
    for (std::size_t i = 0; i < stamps_after.size(); ++i) {
        EXPECT_EQ(stamps_after[i][0], stamps_before[i][0]) << "id of row " << i << " kept";
        EXPECT_EQ(stamps_after[i][1], stamps_before[i][1]) << "created_on of row " << i << " kept";
    }
    EXPECT_EQ(database_->Scalar("SELECT count(*) FROM \"FREQ\" WHERE \"updated_on\" > "
                                "\"created_on\""),
              "90")
        << "every row has a later updated_on";
}

TEST_F(ProgramDataRun, WritesInTheLondonZoneWhateverTheEnvironmentAndTheServerSay) {
    // Every row records the time zone of the session that wrote it; the program completes the
    // table around the extra column.
    database_->Query(
        "CREATE TABLE \"FREQ\" (\"reportSnapshotTime\" text, \"spotTime\" text, "
        "\"session_zone\" text DEFAULT current_setting('TimeZone'), "
        "PRIMARY KEY (\"reportSnapshotTime\", \"spotTime\"))");
    database_->Query("ALTER DATABASE \"" + database_->name() +
                     "\" SET TimeZone TO 'America/New_York'");
    FakeBmrsApi bmrs(FreqAnswer);

    DataRunOutcome run = RunData("FREQ", "2021-03-01", "2021-03-01", TestConnection(), 30s,
                                 {"PGTZ=Asia/Tokyo", "PGOPTIONS=-c TimeZone=Australia/Sydney"});

    ASSERT_EQ(run.status, 0) << run.console << run.errors;
    EXPECT_EQ(database_->Query("SELECT \"session_zone\", count(*) FROM \"FREQ\" GROUP BY 1"),
              (std::vector<std::vector<std::string>>{{"Europe/London", "30"}}));
}

TEST_F(ProgramDataRun, ReadsZonedTimesInTheLondonZoneWhateverTheMachinesZone) {
    FakeBmrsApi bmrs(ZonedFreqAnswer);
    std::vector<std::vector<std::string>> rows[2];
    const char* const zones[] = {"TZ=UTC", "TZ=Asia/Tokyo"};
    for (int i = 0; i < 2; ++i) {
        if (i > 0) {
            database_->Query("TRUNCATE \"FREQ\"");
        }
        DataRunOutcome run =
            RunData("FREQ", "2021-03-01", "2021-03-01", TestConnection(), 30s, {zones[i]});
        ASSERT_EQ(run.status, 0) << zones[i] << run.console << run.errors;
        rows[i] = database_->Query(
            "SELECT \"reportSnapshotTime\", \"spotTime\", \"frequency\"::float8 FROM \"FREQ\" "
            "ORDER BY 1, 2");
    }
    ASSERT_EQ(rows[0].size(), 30u);
    EXPECT_EQ(rows[0], rows[1]) << "the same rows with TZ=UTC and with TZ=Asia/Tokyo";
    // GMT in July is read with its own offset and shown in British Summer Time.
    EXPECT_EQ(rows[0].front(), (std::vector<std::string>{"2021-07-05", "19:30:30", "49.949"}));
    EXPECT_EQ(rows[0].back(), (std::vector<std::string>{"2021-07-05", "23:30:15", "49.926"}));
}

TEST_F(ProgramDataRun, ReportsEachUnknownRecordTypeOncePerRun) {
    FakeBmrsApi bmrs(ManyUnknownTypesAnswer);
    DataRunOutcome run = RunData("FREQ", "2021-03-01", "2021-03-02", TestConnection(), 120s);

    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(bmrs.Calls().size(), 2u);
    std::size_t lines = 0;
    const std::string line = " message is not accounted for\r\n";
    for (std::size_t at = run.console.find(line); at != std::string::npos;
         at = run.console.find(line, at + line.size())) {
        ++lines;
    }
    EXPECT_EQ(lines, kUnknownTypes + 1u) << "each type once, over two responses";
    EXPECT_TRUE(Contains(run.console, "\nU0 message is not accounted for\r\n"));
    EXPECT_TRUE(Contains(run.console, "\nU99999 message is not accounted for\r\n"));
    EXPECT_TRUE(Contains(run.console, "BAD\\tTYPE\\nX message is not accounted for\r\n"));
    EXPECT_EQ(Count("FREQ"), "60");
}

// Stops the server processes that serve the program's connections to a database, and lets them go
// on when it ends.
class FrozenBackends {
  public:
    // Returns false when a process could not be stopped (the test then cannot run here).
    bool Freeze(const std::string& conn_string, const std::string& dbname) {
        PgConnPtr conn(PQconnectdb(conn_string.c_str()));
        std::string sql =
            "SELECT pid FROM pg_stat_activity WHERE application_name = 'tarnwick' "
            "AND datname = '" +
            dbname + "'";
        PgResultPtr found(PQexec(conn.get(), sql.c_str()));
        if (PQresultStatus(found.get()) != PGRES_TUPLES_OK || PQntuples(found.get()) == 0) {
            return false;
        }
        for (int row = 0; row < PQntuples(found.get()); ++row) {
            pid_t pid = std::stoi(PQgetvalue(found.get(), row, 0));
            if (kill(pid, SIGSTOP) != 0) {
                return false;
            }
            std::lock_guard guard(lock_);
            stopped_.push_back(pid);
        }
        return true;
    }
    ~FrozenBackends() {
        for (pid_t pid : stopped_) {
            kill(pid, SIGCONT);
        }
    }

  private:
    std::mutex lock_;
    std::vector<pid_t> stopped_;
};

TEST_F(ProgramDataRun, AFrozenDatabaseServerEndsTheRunWithinTheStatementLimit) {
    const auto limit = std::chrono::seconds(settings::kDbStatementLimitSeconds);
    if (limit > 30s) {
        GTEST_SKIP() << "this build waits " << limit.count() << " s for a statement's answer";
    }
    // The program's connection waits in its pool while the first request is answered; its
    // server process is stopped before the answer goes back, so the save meets a frozen server.
    // Every later request stalls, so when the save fails the walk is in the middle of a transfer
    // that only the run's stop can end before the HTTP client's minute without data.
    FrozenBackends frozen;
    std::atomic<bool> first = true;
    std::atomic<bool> could_freeze = true;
    const std::string conn_string = database_->LibpqConnString();
    const std::string dbname = database_->name();
    FakeBmrsApi bmrs([&](const BmrsCall& call) -> BmrsAnswer {
        if (!first.exchange(false)) {
            BmrsAnswer held;
            held.delivery = BmrsAnswer::Delivery::stall;
            return held;
        }
        could_freeze = frozen.Freeze(conn_string, dbname);
        return FreqAnswer(call);
    });

    auto started = std::chrono::steady_clock::now();
    DataRunOutcome run = RunData("FREQ", "2021-03-01", "2021-03-30", TestConnection(), limit + 30s);
    auto took = std::chrono::steady_clock::now() - started;

    if (!could_freeze) {
        GTEST_SKIP() << "the database server's processes cannot be stopped from here";
    }
    ASSERT_EQ(run.status, 1) << run.console << run.errors;
    EXPECT_TRUE(Contains(run.errors,
                         " error loading data to DB: no answer from the database "
                         "server within " +
                             std::to_string(limit.count()) + " s"))
        << run.errors;
    EXPECT_GE(took, limit);
    EXPECT_LT(took, limit + 20s) << "the stalled transfer would hold the run for a minute";
}

struct ConnectionFailure {
    const char* name;
    // How the connection of the test database is spoilt.
    void (*spoil)(Connection&, const ClosedPort&);
    const char* reason;  // a part of the error text that names the cause
};

const ConnectionFailure kConnectionFailures[] = {
    {"ClosedPort", [](Connection& db, const ClosedPort& closed) { db.port = closed.port(); },
     "Connection refused"},
    {"WrongPassword", [](Connection& db, const ClosedPort&) { db.password += "-wrong"; },
     "password authentication failed"},
    {"MissingDatabase", [](Connection& db, const ClosedPort&) { db.dbname += "_missing"; },
     "does not exist"},
};

void PrintTo(const ConnectionFailure& failure, std::ostream* out) {
    *out << failure.name;
}

class UnreachableDatabase : public ProgramDataRun,
                            public ::testing::WithParamInterface<ConnectionFailure> {};

TEST_P(UnreachableDatabase, EndsAfterThePasswordPromptWithoutAnyBmrsRequest) {
    FakeBmrsApi bmrs(FreqAnswer);
    ClosedPort closed;
    Connection db = TestConnection();
    GetParam().spoil(db, closed);

    DataRunOutcome run = RunData("FREQ", "2021-03-01", "2021-03-03", db, 30s);
    EXPECT_EQ(run.status, 1) << run.console << run.errors;
    EXPECT_EQ(run.errors_before_password, "") << "nothing fails before the password is typed";
    EXPECT_TRUE(Contains(run.errors, " Error connecting to Database: ")) << run.errors;
    EXPECT_TRUE(Contains(run.errors, GetParam().reason)) << run.errors;
    EXPECT_FALSE(Contains(run.errors, db.password)) << "the password is never logged";
    EXPECT_TRUE(Contains(run.console, "Database password received")) << run.console;
    EXPECT_FALSE(Contains(run.console, "'FREQ' from")) << "the walk never starts";
    EXPECT_TRUE(bmrs.Calls().empty());
    EXPECT_EQ(database_->Scalar("SELECT count(*) FROM information_schema.tables WHERE "
                                "table_schema = CURRENT_SCHEMA()"),
              "0")
        << "no table is created";
}

INSTANTIATE_TEST_SUITE_P(ProgramDataRun, UnreachableDatabase,
                         ::testing::ValuesIn(kConnectionFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramDataRun, SaveFailureDuringTheWalkEndsTheRunWithoutHanging) {
    // The table exists with its key and a check that every reading breaks: table completion
    // keeps it, and the first insert fails.
    database_->Query(
        "CREATE TABLE \"FREQ\" (\"reportSnapshotTime\" text, \"spotTime\" text, \"frequency\" "
        "decimal CHECK (\"frequency\" < 0), PRIMARY KEY (\"reportSnapshotTime\", \"spotTime\"))");
    FakeBmrsApi bmrs(FreqAnswer);

    // The walk over 30 dates would take at least 30 s.
    DataRunOutcome run = RunData("FREQ", "2021-03-01", "2021-03-30", TestConnection(), 25s);
    ASSERT_EQ(run.status, 1) << "ended in time with status 1:\n" << run.console << run.errors;
    EXPECT_TRUE(Contains(run.errors, " error loading data to DB: ")) << run.errors;
    EXPECT_TRUE(Contains(run.errors, "violates check constraint \"FREQ_frequency_check\""))
        << run.errors;
    EXPECT_LT(bmrs.Calls().size(), 30u) << "the walk was cut short";
    EXPECT_EQ(Count("FREQ"), "0");
    EXPECT_EQ(database_->Scalar("SELECT count(*) FROM information_schema.tables WHERE "
                                "table_schema = CURRENT_SCHEMA()"),
              "53")
        << "the other tables and the load ledger were created before the walk";
}

// The first date lands; the second cannot be stored (a frequency that is no number); the third
// and later are never answered: the server sends the head and then stalls or drips.
struct HeldTransfer {
    const char* name;
    BmrsAnswer::Delivery delivery;
};

void PrintTo(const HeldTransfer& held, std::ostream* out) {
    *out << held.name;
}

class FailureDuringATransfer : public ProgramDataRun,
                               public ::testing::WithParamInterface<HeldTransfer> {};

TEST_P(FailureDuringATransfer, EndsAtOnceWithTheFatalLineOnALineOfItsOwn) {
    const BmrsAnswer::Delivery delivery = GetParam().delivery;
    FakeBmrsApi bmrs([delivery](const BmrsCall& call) -> BmrsAnswer {
        const std::string date = call.query.at("FromDateTime").substr(0, 10);
        if (date == "2021-03-01") {
            return FreqAnswer(call);
        }
        if (date == "2021-03-02") {
            return ReplaceAll(FreqAnswer(call), "<frequency>49.926<", "<frequency>fast<");
        }
        BmrsAnswer held;
        held.delivery = delivery;
        return held;
    });

    // The stall limit of a request is 60 s; the run must not come near it.
    DataRunOutcome run = RunData("FREQ", "2021-03-01", "2021-03-05", TestConnection(), 30s);

    ASSERT_EQ(run.status, 1) << "ended in time with status 1:\n" << run.console << run.errors;
    EXPECT_TRUE(Contains(run.errors, " error loading data to DB: ")) << run.errors;
    const std::size_t last_share = run.console.rfind("\x1b[K");
    ASSERT_NE(last_share, std::string::npos) << run.console;
    EXPECT_TRUE(std::regex_match(run.console.substr(last_share),
                                 std::regex("\x1b\\[K[0-9.]+%[^\r\n\x1b]*\r\n")))
        << "the progress line is ended before the fatal line:\n"
        << run.console;
    EXPECT_EQ(Count("FREQ"), "30") << "the first date was stored";
}

INSTANTIATE_TEST_SUITE_P(ProgramDataRun, FailureDuringATransfer,
                         ::testing::Values(HeldTransfer{"Stalled", BmrsAnswer::Delivery::stall},
                                           HeldTransfer{"Dripping", BmrsAnswer::Delivery::drip}),
                         [](const auto& info) { return std::string(info.param.name); });

// The legacy API is gone: its address refuses connections, answers 404 or serves a web page.
// The fatal line says so and what to use instead; an ordinary answer gets no such sentence.
TEST_F(ProgramDataRun, AGoneLegacyApiIsNamedInTheFatalLine) {
    const std::string gone =
        ". The legacy BMRS API was switched off on 31 May 2024; use `--source insights`.\n";
    struct Case {
        const char* name;
        std::optional<FakeBmrsApi::AnswerRule> answer;  // none: nothing listens
        const char* cause;
    };
    const Case cases[] = {
        {"nothing listens", std::nullopt, "Couldn't connect to server"},
        {"404", [](const BmrsCall&) { return BmrsAnswer::WithStatus(404); },
         "error status was 404 instead of 200"},
        {"a web page",
         [](const BmrsCall&) {
             BmrsAnswer page(
                 "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head>"
                 "<body><p>Gone</p></body></html>");
             page.content_type = "text/html";
             return page;
         },
         "error parsing data: XML syntax error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<FakeBmrsApi> bmrs;
        if (c.answer) {
            bmrs.emplace(*c.answer);
        }
        DataRunOutcome run = RunData("FREQ", "2021-03-01", "2021-03-01", TestConnection(), 30s);

        ASSERT_EQ(run.status, 1) << run.console << run.errors;
        EXPECT_TRUE(Contains(run.errors, c.cause)) << run.errors;
        EXPECT_TRUE(run.errors.ends_with(gone)) << run.errors;
        EXPECT_EQ(run.errors.find(gone), run.errors.size() - gone.size())
            << "one sentence, once: " << run.errors;
    }

    FakeBmrsApi bmrs(FreqAnswer);
    DataRunOutcome run = RunData("FREQ", "2021-03-01", "2021-03-01", TestConnection(), 30s);
    ASSERT_EQ(run.status, 0) << run.console << run.errors;
    EXPECT_FALSE(Contains(run.errors, "switched off")) << run.errors;
}

TEST_F(ProgramDataRun, TheApiKeyArrivesAsTyped) {
    FakeBmrsApi bmrs(FreqAnswer);
    const std::string key = "a b#c&d+e=f%20g?h/";

    DataRunOutcome run =
        RunData("FREQ", "2021-03-01", "2021-03-01", TestConnection(), 30s, {}, key);

    ASSERT_EQ(run.status, 0) << run.console << run.errors;
    const std::vector<BmrsCall> calls = bmrs.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].query.at("APIKey"), key);
    EXPECT_EQ(calls[0].query.at("ServiceType"), "XML");
    EXPECT_EQ(calls[0].query.size(), 4u) << calls[0].target;
}

}  // namespace
}  // namespace tarnwick::testing
