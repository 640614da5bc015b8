#pragma once

// A database of its own for one test, on the server named by the PG* variables of the test
// environment: created when the test starts and dropped (with its connections) at the end.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "loading/connection_settings.hpp"
#include "loading/pq_handles.hpp"

namespace tarnwick::testing {

// The server the tests may use, from PGHOST, PGPORT, PGUSER and PGPASSWORD.
struct PgServer {
    std::string host;
    std::string port;
    std::string user;
    std::string password;
};
std::optional<PgServer> PgServerFromEnvironment();

class TestDatabase {
  public:
    explicit TestDatabase(PgServer server);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    const PgServer& server() const { return server_; }
    const std::string& name() const { return name_; }
    // The options a session of the code under test opens this database with.
    DbOptions Options() const;
    // A connection string for libpq itself.
    std::string LibpqConnString() const;

    // Runs SQL on a connection of the test's own (not through the code under test) and returns
    // its rows as text, a null as "NULL". Fails the test on an error.
    std::vector<std::vector<std::string>> Query(const std::string& sql);
    // The first column of the first row.
    std::string Scalar(const std::string& sql);

  private:
    PgServer server_;
    std::string name_;
    PgConnPtr conn_;
};

// A test with a database of its own on that server; skipped when the PG* variables name none. A
// fixture that sets up more calls this SetUp first and stops when IsSkipped().
class DatabaseTest : public ::testing::Test {
  protected:
    void SetUp() override;

    std::optional<PgServer> server_;
    std::unique_ptr<TestDatabase> database_;
};

// Whether a statement log entry reports a slow statement. Tests that count the entries of failed
// statements leave these out: whether a statement takes over 200 ms depends on the machine's load.
inline bool IsSlowEntry(std::string_view entry) {
    return entry.find("SLOW SQL >= ") != std::string_view::npos;
}

}  // namespace tarnwick::testing

// Skips the test when no server is configured.
#define TARNWICK_REQUIRE_PG_SERVER(server)                                           \
    auto server##_or_none = ::tarnwick::testing::PgServerFromEnvironment();          \
    if (!server##_or_none) {                                                         \
        GTEST_SKIP() << "PGHOST, PGPORT, PGUSER and PGPASSWORD name no test server"; \
    }                                                                                \
    const ::tarnwick::testing::PgServer& server = *server##_or_none
