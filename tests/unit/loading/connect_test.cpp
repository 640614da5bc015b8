/*
 * Connects to PostgreSQL through ConnectToDb and checks the returned error or session together
 * with the log entries written on the way. CollectedLog supplies session options whose sink stores
 * the entries, and each test compares them with the error text. A bad port is refused without a
 * server; the other tests need a running one.
 */
#include "loading/connect.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/test_database.hpp"

namespace tarnwick {
namespace {

// The server's port is text while DbOptions wants a number; std::stoll throws if it does not start
// with one.
DbOptions ArgsFor(const testing::PgServer& server, const std::string& dbname) {
    return {server.host, server.user, server.password, dbname, std::stoll(server.port)};
}

struct CollectedLog {
    std::vector<std::string> entries;
    SessionOptions Options() {
        SessionOptions options;
        // The sink captures `this`, so the log must outlive the session and stay where it is.
        // Entries that IsSlowEntry recognises are dropped, because the tests count entries exactly
        // and slowness depends on the machine.
        options.log_sink = [this](std::string_view entry) {
            if (!testing::IsSlowEntry(entry)) {
                entries.emplace_back(entry);
            }
        };
        return options;
    }
};

TEST(ConnectToDb, RefusesAPortOutsideTheRangeBeforeConnecting) {
    for (std::int64_t port : {0, 70000}) {
        DbOptions args{"127.0.0.1", "loader", "hunter2 and more", "bmrs", port};
        CollectedLog log;
        int sent = 0;
        SessionOptions options = log.Options();
        // Counts the statements sent; zero shows that the port is refused before the liveness
        // statement.
        options.observer = [&](const SentStatement&) { ++sent; };

        auto session = ConnectToDb(args, options);

        ASSERT_FALSE(session) << port;
        std::string reason = fmt::format(
            "cannot parse `host=127.0.0.1 user=loader password=xxxxx dbname=bmrs port={} "
            "sslmode=disable TimeZone=Europe/London`: invalid port \"{}\": must be a number from "
            "1 to 65535",
            port, port);
        EXPECT_EQ(session.error().text(), "failed to connect to db error: " + reason);
        EXPECT_EQ(sent, 0);
        ASSERT_EQ(log.entries.size(), 1u);
        // This entry has the layout of a plain error message, unlike the failed statement logged
        // in the next test, which uses other colours and carries the SQL.
        EXPECT_NE(log.entries[0].find("\x1b[35mloading/connect.cpp:"), std::string::npos)
            << log.entries[0];
        EXPECT_TRUE(log.entries[0].ends_with(
            "\n\x1b[0m\x1b[31m[error] \x1b[0mfailed to initialize database, got error " + reason +
            "\n"))
            << log.entries[0];
        EXPECT_EQ(log.entries[0].find("hunter2"), std::string::npos);
    }
}

TEST(ConnectToDb, ReturnsTheLoginErrorOfTheLivenessStatementUnchanged) {
    TARNWICK_REQUIRE_PG_SERVER(server);
    testing::TestDatabase database(server);
    DbOptions args = ArgsFor(server, database.name());
    args.password = "not the password";
    CollectedLog log;

    auto session = ConnectToDb(args, log.Options());

    ASSERT_FALSE(session);
    EXPECT_NE(session.error().text().find("password authentication failed for user"),
              std::string::npos)
        << session.error().text();
    // Only settings that cannot be used get this prefix. A failed login comes back in the server's
    // own words.
    EXPECT_FALSE(session.error().text().starts_with("failed to connect to db error"));
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_NE(log.entries[0].find("\x1b[31;1mloading/connect.cpp:"), std::string::npos);
    EXPECT_NE(log.entries[0].find("\x1b[35;1m" + session.error().text() + "\n"), std::string::npos)
        << log.entries[0];
    EXPECT_TRUE(log.entries[0].ends_with("[rows:-]\x1b[0m SELECT NOW()\n")) << log.entries[0];
}

TEST(ConnectToDb, ReturnsTheErrorOfAMissingDatabase) {
    TARNWICK_REQUIRE_PG_SERVER(server);
    CollectedLog log;
    auto session = ConnectToDb(ArgsFor(server, "tarnwick_no_such_database"), log.Options());
    ASSERT_FALSE(session);
    EXPECT_NE(session.error().text().find("database \"tarnwick_no_such_database\" does not exist"),
              std::string::npos)
        << session.error().text();
    EXPECT_EQ(log.entries.size(), 1u);
}

TEST(ConnectToDb, SendsAPasswordWithABlankAQuoteAndABackslashUnchanged) {
    TARNWICK_REQUIRE_PG_SERVER(server);
    testing::TestDatabase database(server);
    // Roles belong to the whole server and not to one database, so the process id keeps
    // simultaneous runs apart.
    std::string role = fmt::format("tarnwick quoted {}", getpid());
    std::string password = "it's a \\secret";
    // SQL doubles the quote, while the backslash stands for itself in an ordinary literal, so the
    // role's password equals `password` above.
    database.Query(fmt::format("CREATE ROLE \"{}\" LOGIN PASSWORD 'it''s a \\secret'", role));
    {
        // The block ends the session before its role is dropped.
        DbOptions args = ArgsFor(server, database.name());
        args.user = role;
        args.password = password;
        CollectedLog log;
        auto session = ConnectToDb(args, log.Options());
        ASSERT_TRUE(session) << session.error().text();
        auto who = (*session)->Exec("SELECT current_user, current_setting('TimeZone')");
        ASSERT_TRUE(who) << who.error().text();
        EXPECT_EQ(who->get(0, 0), role);
        EXPECT_EQ(who->get(0, 1), "Europe/London");
        EXPECT_TRUE(log.entries.empty());
    }
    database.Query(fmt::format("DROP ROLE \"{}\"", role));
}

}  // namespace
}  // namespace tarnwick
