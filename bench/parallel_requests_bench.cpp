// The figure of --parallel for scripts/bench: the wall time of 30-date FREQ and BOD runs of the
// built program from a fake Insights API that answers each request after 300 ms, with -j 4
// against runs of as many other dates with -j 1 made here, both into tables that a first run
// made. The program writes to pipes, with -w, into a
// database of its own on the server the PG* variables name; the fake listens on the port of the
// build's Insights address (and a fake update service on its own, in a build that has one).

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "model/time/date_text.hpp"
#include "tests/process_runner.hpp"
#include "tests/pty_process.hpp"
#include "tests/support/fakes/fake_insights_api.hpp"
#include "tests/support/fakes/fake_update_service.hpp"
#include "tests/support/test_database.hpp"

namespace tarnwick::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto kAnswerDelay = 300ms;
constexpr int kDates = 30;

// The date of a request's settlement date or window (winter: the window starts on the date).
std::string DateOf(const std::string& target) {
    for (const char* key : {"measurementDateTimeFrom=", "from="}) {
        const std::size_t at = target.find(key);
        if (at != std::string::npos) {
            return target.substr(at + std::string(key).size(), 10);
        }
    }
    return "2024-01-01";
}

// A few items of the dataset for the date asked, after the delay.
InsightsAnswer SlowAnswer(const InsightsCall& call) {
    std::this_thread::sleep_for(kAnswerDelay);
    const std::string date = DateOf(call.target);
    std::string items;
    for (int i = 0; i < 10; ++i) {
        if (!items.empty()) {
            items += ",";
        }
        if (call.path.ends_with("/FREQ")) {
            items += fmt::format(R"({{"measurementTime":"{}T00:{:02}:00Z","frequency":49.98}})",
                                 date, i);
        } else {
            items += fmt::format(
                R"({{"dataset":"BOD","settlementDate":"{0}","settlementPeriod":1,)"
                R"("timeFrom":"{0}T00:00:00Z","levelFrom":-50,"timeTo":"{0}T00:30:00Z",)"
                R"("levelTo":-50,"pairId":{1},"offer":99.5,"bid":-12.34,)"
                R"("nationalGridBmUnit":"BENCH-{1}","bmUnit":"T_BENCH-{1}"}})",
                date, i);
        }
    }
    return InsightsAnswer{200, "{\"data\":[" + items + "]}", {}};
}

// The wall time of one run of `service` over the 30 dates from `first` with `parallel` requests
// in flight.
std::optional<std::chrono::duration<double>> WallTime(const PgServer& server,
                                                      const TestDatabase& database,
                                                      const std::string& service,
                                                      std::chrono::sys_days first, int parallel) {
    const auto start = std::chrono::steady_clock::now();
    ProcessOutcome run =
        RunProcess(TarnwickProgram(), {"run",      "-w",
                                       "--source", "insights",
                                       "-s",       service,
                                       "-j",       std::to_string(parallel),
                                       "-f",       DateText(first),
                                       "-t",       DateText(first + std::chrono::days{kDates - 1}),
                                       "-N",       database.name(),
                                       "-H",       server.host,
                                       "-U",       server.user,
                                       "-P",       server.port},
                   "", 300s);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (run.status != 0) {
        std::fprintf(stderr, "the %s run with -j %d failed:\n%s%s\n", service.c_str(), parallel,
                     run.standard_output.c_str(), run.standard_error.c_str());
        return std::nullopt;
    }
    return took;
}

}  // namespace
}  // namespace tarnwick::testing

int main() {
    using namespace tarnwick::testing;
    const std::optional<PgServer> server = PgServerFromEnvironment();
    if (!server) {
        std::fprintf(stderr, "PGHOST, PGPORT, PGUSER and PGPASSWORD name no server\n");
        return 1;
    }
    FakeInsightsApi insights(SlowAnswer);
    // A build with an update service (a test build) asks it before every run.
    std::optional<FakeUpdateService> updates;
    if (kUpdateServicePort != 0) {
        updates.emplace();
    }
    double serial = 0;
    double parallel = 0;
    using namespace std::chrono;
    for (const char* service : {"FREQ", "BOD"}) {
        // A first run makes the tables; each measured run then stores new rows of its own dates.
        TestDatabase database(*server);
        const auto warm_up =
            WallTime(*server, database, service, sys_days{2023y / November / 1}, 1);
        const auto one = WallTime(*server, database, service, sys_days{2024y / January / 1}, 1);
        const auto four = WallTime(*server, database, service, sys_days{2023y / December / 1}, 4);
        if (!warm_up || !one || !four) {
            return 1;
        }
        serial += one->count();
        parallel += four->count();
    }
    std::printf(
        "| 30-date FREQ and BOD runs from Insights, answers after 300 ms, `-j 4` | %.1f s | "
        "`-j 1`: %.1f s | %.2f | <= 0.3 |\n",
        parallel, serial, parallel / serial);
    return 0;
}
