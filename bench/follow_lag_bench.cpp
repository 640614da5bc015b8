// The figure of `follow` for scripts/bench: how long an item takes from its publication at a fake
// Insights API to its commit, with the default settings compressed 30 times (a 30-second poll
// becomes 1 second). The fake publishes FREQ readings every 4 s (every 2 minutes, compressed)
// and system warnings, a dataset followed by publication time, every 2 s, for 60 s. A watcher
// sees each item reach its table (looking every 50 ms); the lag's median and worst are set against
// one poll interval, and the requests made against polling every dataset at every interval. The
// program writes to pipes, with -w, into a database of its own on the server the PG* variables
// name.

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/pty_process.hpp"
#include "tests/support/fakes/fake_insights_api.hpp"
#include "tests/support/fakes/fake_update_service.hpp"
#include "tests/support/test_database.hpp"

namespace tarnwick::testing {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

constexpr auto kPoll = 1s;
constexpr auto kFollowFor = 60s;
constexpr auto kFreqEvery = 4s;
constexpr auto kWarningEvery = 2s;

std::string ApiTime(sys_seconds time) {
    return fmt::format("{:%Y-%m-%dT%H:%M:%S}Z", time);
}

std::string Param(const std::string& target, const std::string& name) {
    const std::size_t at = target.find(name + "=");
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t start = at + name.size() + 1;
    return target.substr(start, target.find('&', start) - start);
}

struct Item {
    sys_seconds time;
    steady_clock::time_point published;
};

class Schedule {
  public:
    void Publish(bool reading) {
        std::lock_guard guard(lock_);
        (reading ? readings_ : warnings_)
            .push_back({floor<seconds>(system_clock::now()), steady_clock::now()});
    }
    std::vector<Item> Items(bool reading) const {
        std::lock_guard guard(lock_);
        return reading ? readings_ : warnings_;
    }
    int Requests() const { return requests_; }

    InsightsAnswer Answer(const InsightsCall& call) {
        std::lock_guard guard(lock_);
        ++requests_;
        if (call.path == "/datasets/metadata/latest") {
            auto last = [](const std::vector<Item>& items) {
                return items.empty() ? std::string("2024-01-01T00:00:00Z")
                                     : ApiTime(items.back().time);
            };
            return {200,
                    R"({"data":[{"dataset":"FREQ","lastUpdated":")" + last(readings_) +
                        R"("},{"dataset":"SYSWARN","lastUpdated":")" + last(warnings_) + R"("}]})",
                    {}};
        }
        std::string items;
        const bool reading = call.path == "/datasets/FREQ";
        const std::string from =
            Param(call.target, reading ? "measurementDateTimeFrom" : "publishDateTimeFrom");
        const std::string to =
            Param(call.target, reading ? "measurementDateTimeTo" : "publishDateTimeTo");
        for (const Item& item : reading ? readings_ : warnings_) {
            const std::string time = ApiTime(item.time);
            if (time < from || time > to) {
                continue;
            }
            items += items.empty() ? "" : ",";
            items +=
                reading ? fmt::format(
                              R"({{"dataset":"FREQ","measurementTime":"{}","frequency":50}})", time)
                        : fmt::format(R"({{"dataset":"SYSWARN","publishTime":"{}",)"
                                      R"("warningText":"warning {}"}})",
                                      time, time);
        }
        return {200, R"({"data":[)" + items + "]}", {}};
    }

  private:
    mutable std::mutex lock_;
    std::vector<Item> readings_;
    std::vector<Item> warnings_;
    int requests_ = 0;
};

long Rows(TestDatabase& database, const std::string& table) {
    if (database.Scalar("SELECT to_regclass('\"" + table + "\"') IS NOT NULL") != "t") {
        return 0;
    }
    return std::stol(database.Scalar("SELECT count(*) FROM \"" + table + "\""));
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
    Schedule schedule;
    FakeInsightsApi insights([&](const InsightsCall& call) { return schedule.Answer(call); });
    std::optional<FakeUpdateService> updates;
    if (kUpdateServicePort != 0) {
        updates.emplace();
    }
    TestDatabase database(*server);
    PtyProcess follow(TarnwickProgram(),
                      {"follow", "-w", "--source", "insights", "-s", "FREQ,SYSWARN", "--poll",
                       std::to_string(kPoll.count()), "-N", database.name(), "-H", server->host,
                       "-U", server->user, "-P", server->port},
                      PtyProcess::Options{true, {"PGPASSWORD=" + server->password}});
    // The catch-up walk of today runs first; the schedule starts once both cursors stand.
    for (const auto ready_by = steady_clock::now() + 30s;
         Rows(database, "tarnwick_cursors") < 2 && steady_clock::now() < ready_by;) {
        follow.Console().Output();
        std::this_thread::sleep_for(100ms);
    }
    std::this_thread::sleep_for(2s);
    const int requests_before = schedule.Requests();

    std::atomic<bool> publishing = true;
    std::thread publisher([&] {
        const auto start = steady_clock::now();
        for (auto next = start; steady_clock::now() - start < kFollowFor; next += 1s) {
            const auto since = duration_cast<seconds>(next - start);
            if (since % kFreqEvery == 0s) {
                schedule.Publish(true);
            }
            if (since % kWarningEvery == 0s) {
                schedule.Publish(false);
            }
            std::this_thread::sleep_until(next + 1s);
        }
        publishing = false;
    });
    std::vector<duration<double>> lags;
    std::size_t seen_readings = 0;
    std::size_t seen_warnings = 0;
    const auto watch_until = steady_clock::now() + kFollowFor + 10s;
    while (steady_clock::now() < watch_until) {
        follow.Console().Output();
        const auto now = steady_clock::now();
        for (bool reading : {true, false}) {
            const std::vector<Item> items = schedule.Items(reading);
            std::size_t& seen = reading ? seen_readings : seen_warnings;
            const auto rows =
                static_cast<std::size_t>(Rows(database, reading ? "FREQ" : "SYSWARN"));
            for (; seen < std::min(rows, items.size()); ++seen) {
                lags.push_back(now - items[seen].published);
            }
        }
        if (!publishing && seen_readings == schedule.Items(true).size() &&
            seen_warnings == schedule.Items(false).size()) {
            break;
        }
        std::this_thread::sleep_for(50ms);
    }
    publisher.join();
    const auto followed_for = duration<double>(kFollowFor).count();
    const int requests = schedule.Requests() - requests_before;
    follow.Signal(SIGTERM);
    const std::optional<int> status = follow.Wait(30s);

    const std::size_t published = schedule.Items(true).size() + schedule.Items(false).size();
    const long stored = Rows(database, "FREQ") + Rows(database, "SYSWARN");
    if (status != 0 || lags.empty()) {
        std::fprintf(stderr, "follow ended with %d, %zu lags:\n%s\n", status.value_or(-1),
                     lags.size(), follow.StandardError().c_str());
        return 1;
    }
    std::sort(lags.begin(), lags.end());
    const double median = lags[lags.size() / 2].count();
    const double worst = lags.back().count();
    // Polling every followed dataset at every interval: two datasets, one request each.
    const double every_dataset = 2 * followed_for / duration<double>(kPoll).count();
    std::printf(
        "| `follow`, publication to commit, poll 30 s compressed to %lld s: median, worst | "
        "%.2f s, %.2f s | one poll interval: %.2f s | %.2f | worst <= 1 (+ transfer) |\n",
        static_cast<long long>(kPoll.count()), median, worst, duration<double>(kPoll).count(),
        worst / duration<double>(kPoll).count());
    std::printf(
        "| `follow`, items published / stored (none missing, none twice) | %zu / %ld | | | "
        "equal |\n",
        published, stored);
    std::printf(
        "| `follow`, requests per hour (compressed) | %.0f | every dataset at every "
        "interval: %.0f | %.2f | |\n",
        requests * 3600 / followed_for, every_dataset * 3600 / followed_for,
        requests / every_dataset);
    return 0;
}
