#pragma once

// What the tests of whole Insights data runs share: the built program run as a user runs it, on a
// pseudo-terminal with the password typed at the hidden prompt, against a database of the test's
// own on the server the PG* variables name and a fake update service. The fake Insights API is
// each test's own.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/pty_process.hpp"
#include "tests/support/fakes/fake_update_service.hpp"
#include "tests/support/test_database.hpp"

namespace tarnwick::testing {

// What a data run left behind.
struct DataRunOutcome {
    std::optional<int> status;  // empty when the program was still running at the time limit
    std::string console;        // what the user saw
    std::string errors;         // standard error: the log lines
};

// The text of a file of testdata/insights/; a missing one fails the test.
std::string InsightsSample(const std::string& name);

class InsightsRunFixture : public DatabaseTest {
  protected:
    // Runs `service` from `from` to `to` from the Insights API, `parallel_` requests at a time;
    // `meanwhile` (when given) is called once
    // the password is typed. Waits at most `limit` for the program's end.
    DataRunOutcome RunInsights(const std::string& service, const std::string& from,
                               const std::string& to,
                               std::chrono::milliseconds limit = std::chrono::seconds{60},
                               const std::function<void(PtyProcess&)>& meanwhile = nullptr);

    // The same with `extra` arguments after the others (e.g. "--tables", "insights").
    DataRunOutcome RunInsightsWith(const std::vector<std::string>& extra,
                                   const std::string& service, const std::string& from,
                                   const std::string& to,
                                   std::chrono::milliseconds limit = std::chrono::seconds{60});

    FakeUpdateService updates_;
    // Requests in flight (-j): one, so that the fakes' answers follow the order of the dates.
    std::string parallel_ = "1";

  private:
    DataRunOutcome Run(const std::vector<std::string>& extra, const std::string& service,
                       const std::string& from, const std::string& to,
                       std::chrono::milliseconds limit,
                       const std::function<void(PtyProcess&)>& meanwhile);
};

}  // namespace tarnwick::testing
