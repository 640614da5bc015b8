/*
 * Gives a test a PostgreSQL database that exists only as long as its TestDatabase object. The
 * constructor and destructor create and drop it over short-lived connections to the "postgres"
 * database, while Query and Scalar use one connection held in between. Errors are recorded as test
 * failures instead of thrown, so the code carries on after them.
 */
#include "tests/support/test_database.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace tarnwick::testing {
namespace {

// A space ends an unquoted value in a libpq connection string, hence the quoting of each value.
std::string ServerConnString(const PgServer& server, const std::string& dbname) {
    return fmt::format("host={} port={} user={} password={} dbname={} sslmode=disable",
                       QuoteConnValue(server.host), QuoteConnValue(server.port),
                       QuoteConnValue(server.user), QuoteConnValue(server.password),
                       QuoteConnValue(dbname));
}

// Returns the connection even when it failed; statements run on it then fail and are reported too.
PgConnPtr ConnectOrFail(const PgServer& server, const std::string& dbname) {
    PgConnPtr conn(PQconnectdb(ServerConnString(server, dbname).c_str()));
    if (PQstatus(conn.get()) != CONNECTION_OK) {
        ADD_FAILURE() << "test connection failed: " << PQerrorMessage(conn.get());
    }
    return conn;
}

void ExecOrFail(PGconn* conn, const std::string& sql) {
    PgResultPtr result(PQexec(conn, sql.c_str()));
    ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        ADD_FAILURE() << sql << ": " << PQresultErrorMessage(result.get());
    }
}

}  // namespace

std::optional<PgServer> PgServerFromEnvironment() {
    const char* host = std::getenv("PGHOST");
    const char* port = std::getenv("PGPORT");
    const char* user = std::getenv("PGUSER");
    const char* password = std::getenv("PGPASSWORD");
    // All four must be set; a variable set to nothing still counts.
    if (!host || !port || !user || !password) {
        return std::nullopt;
    }
    return PgServer{host, port, user, password};
}

TestDatabase::TestDatabase(PgServer server) : server_(std::move(server)) {
    static std::atomic<int> counter = 0;
    // The process id separates test programs running at once, the counter the databases within
    // one: tarnwick_test_4321_1, then tarnwick_test_4321_2.
    name_ = fmt::format("tarnwick_test_{}_{}", getpid(), ++counter);
    PgConnPtr admin = ConnectOrFail(server_, "postgres");
    ExecOrFail(admin.get(), fmt::format("CREATE DATABASE \"{}\"", name_));
    conn_ = ConnectOrFail(server_, name_);
}

TestDatabase::~TestDatabase() {
    // Closed first, and the drop runs from "postgres", because a session cannot drop its own
    // database. FORCE ends sessions the test left open, which would otherwise block the drop.
    conn_.reset();
    PgConnPtr admin = ConnectOrFail(server_, "postgres");
    ExecOrFail(admin.get(), fmt::format("DROP DATABASE IF EXISTS \"{}\" WITH (FORCE)", name_));
}

DbOptions TestDatabase::Options() const {
    return {server_.host, server_.user, server_.password, name_, std::stoll(server_.port)};
}

std::string TestDatabase::LibpqConnString() const {
    return ServerConnString(server_, name_);
}

std::vector<std::vector<std::string>> TestDatabase::Query(const std::string& sql) {
    PgResultPtr result(PQexec(conn_.get(), sql.c_str()));
    ExecStatusType status = PQresultStatus(result.get());
    std::vector<std::vector<std::string>> rows;
    // After an error the result is empty, just as for a statement without rows; only the recorded
    // failure tells them apart.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        ADD_FAILURE() << sql << ": " << PQresultErrorMessage(result.get());
        return rows;
    }
    for (int r = 0; r < PQntuples(result.get()); ++r) {
        std::vector<std::string>& row = rows.emplace_back();
        for (int c = 0; c < PQnfields(result.get()); ++c) {
            // PQgetvalue gives an empty string for a null, so the null must be asked for
            // separately.
            row.push_back(PQgetisnull(result.get(), r, c) ? "NULL"
                                                          : PQgetvalue(result.get(), r, c));
        }
    }
    return rows;
}

std::string TestDatabase::Scalar(const std::string& sql) {
    auto rows = Query(sql);
    // A failed query also ends here and so records a second failure.
    if (rows.empty() || rows.front().empty()) {
        ADD_FAILURE() << sql << ": no value";
        return {};
    }
    return rows.front().front();
}

void DatabaseTest::SetUp() {
    server_ = PgServerFromEnvironment();
    if (!server_) {
        // Returns from SetUp with database_ still null.
        GTEST_SKIP() << "PGHOST, PGPORT, PGUSER and PGPASSWORD name no test server";
    }
    database_ = std::make_unique<TestDatabase>(*server_);
}

}  // namespace tarnwick::testing
