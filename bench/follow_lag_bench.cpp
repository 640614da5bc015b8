// The figure of `follow` for scripts/bench: how long an item takes from its publication at a fake
// Insights API to its commit, with the default settings compressed 30 times (a 30-second poll
// becomes 1 second, a 30-minute settlement period 1 minute). For 120 s the fake publishes, into
// the native tables: a FREQ reading every 4 s (every 2 minutes, compressed), generation by fuel
// type (FUELINST) every 10 s (every 5 minutes), an acceptance (BOALF) every second
// (continuously), a system warning every 2 s, and the system prices of a period 30 s after each
// compressed period ends (15 minutes after it). FREQ and BOALF are followed by event time,
// FUELINST and the warnings by publication time, the system prices by date. A watcher sees each
// item reach its table (looking every 50 ms); the lag's median and worst are set against one poll
// interval, and the requests made against polling every dataset at every interval. The program
// writes to pipes, with -w, into a database of its own on the server the PG* variables name.

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "model/time/great_britain_clock.hpp"
#include "tests/pty_process.hpp"
#include "tests/support/fakes/fake_insights_api.hpp"
#include "tests/support/fakes/fake_update_service.hpp"
#include "tests/support/test_database.hpp"

namespace tarnwick::testing {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

constexpr auto kPoll = 1s;
constexpr auto kFollowFor = 120s;
constexpr auto kPeriod = 60s;  // a settlement period, compressed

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

// The settlement date and period of an instant on the Great Britain clock.
std::pair<std::string, long> SettlementPeriodOf(sys_seconds instant) {
    const local_seconds clock = GreatBritainClock(instant);
    const local_days day = floor<days>(clock);
    const sys_seconds midnight = GreatBritainMidnight(sys_days{day.time_since_epoch()});
    return {fmt::format("{:%Y-%m-%d}", sys_days{day.time_since_epoch()}),
            static_cast<long>((instant - midnight) / 30min) + 1};
}

// One published item: its JSON, what the requests filter it by, and when it was published.
struct Item {
    std::string json;
    std::string time;  // publication or measurement time, as the API writes it
    std::string date;  // settlement date
    long period = 0;
    steady_clock::time_point published;
};

// What a request of the dataset asks: whether `item` is in the answer to `call`.
using Asked = std::function<bool(const InsightsCall& call, const Item& item)>;

// A dataset the fake publishes on a schedule.
struct Feed {
    std::string code;       // as the metadata names it
    std::string table;      // its native table
    std::string path;       // the requests' path, or its start
    bool enveloped;         // answered as {"data": [...]}, not a bare array
    int requests_per_poll;  // of one poll of it alone
    std::function<bool(seconds since_start)> due;
    // The items of its `n`th publication at `now`.
    std::function<std::vector<Item>(sys_seconds now, int n)> publish;
    Asked asked;
    std::vector<Item> items = {};
    int publications = 0;
};

bool InWindow(const std::string& time, const InsightsCall& call, const std::string& from_name,
              const std::string& to_name, bool to_included) {
    const std::string from = Param(call.target, from_name);
    const std::string to = Param(call.target, to_name);
    return !from.empty() && time >= from && (to_included ? time <= to : time < to);
}

std::vector<Feed> Feeds() {
    std::vector<Feed> feeds;
    feeds.push_back(Feed{
        .code = "FREQ",
        .table = "insights.freq",
        .path = "/datasets/FREQ/stream",
        .enveloped = false,
        .requests_per_poll = 1,
        .due = [](seconds since) { return since % 4s == 0s; },
        .publish =
            [](sys_seconds now, int) {
                const std::string time = ApiTime(now);
                return std::vector<Item>{
                    {fmt::format(R"({{"dataset":"FREQ","measurementTime":"{}","frequency":50}})",
                                 time),
                     time,
                     "",
                     0,
                     {}}};
            },
        .asked =
            [](const InsightsCall& call, const Item& item) {
                return InWindow(item.time, call, "measurementDateTimeFrom", "measurementDateTimeTo",
                                false);
            },
    });
    feeds.push_back(Feed{
        .code = "FUELINST",
        .table = "insights.fuelinst",
        .path = "/datasets/FUELINST/stream",
        .enveloped = false,
        .requests_per_poll = 1,
        .due = [](seconds since) { return since % 10s == 0s; },
        .publish =
            [](sys_seconds now, int) {
                const std::string time = ApiTime(now);
                const auto [date, period] = SettlementPeriodOf(now);
                std::vector<Item> items;
                for (const char* fuel : {"CCGT", "NUCLEAR", "WIND"}) {
                    items.push_back({fmt::format(R"({{"dataset":"FUELINST","publishTime":"{0}",)"
                                                 R"("startTime":"{0}","settlementDate":"{1}",)"
                                                 R"("settlementPeriod":{2},"fuelType":"{3}",)"
                                                 R"("generation":1000}})",
                                                 time, date, period, fuel),
                                     time,
                                     date,
                                     period,
                                     {}});
                }
                return items;
            },
        .asked =
            [](const InsightsCall& call, const Item& item) {
                return InWindow(item.time, call, "publishDateTimeFrom", "publishDateTimeTo", true);
            },
    });
    feeds.push_back(Feed{
        .code = "BOALF",
        .table = "insights.boalf",
        .path = "/datasets/BOALF/stream",
        .enveloped = false,
        .requests_per_poll = 1,
        .due = [](seconds) { return true; },
        .publish =
            [](sys_seconds now, int n) {
                const std::string time = ApiTime(now);
                const auto [date, period] = SettlementPeriodOf(now);
                return std::vector<Item>{
                    {fmt::format(R"({{"dataset":"BOALF","settlementDate":"{0}",)"
                                 R"("settlementPeriodFrom":{1},"settlementPeriodTo":{1},)"
                                 R"("timeFrom":"{2}","timeTo":"{2}","levelFrom":100,)"
                                 R"("levelTo":100,"acceptanceNumber":{3},)"
                                 R"("acceptanceTime":"{2}","deemedBoFlag":false,)"
                                 R"("soFlag":false,"amendmentFlag":"ORI","storFlag":false,)"
                                 R"("rrFlag":false,"nationalGridBmUnit":"BENCH-1",)"
                                 R"("bmUnit":"T_BENCH-1"}})",
                                 date, period, time, n),
                     time,
                     date,
                     period,
                     {}}};
            },
        .asked =
            [](const InsightsCall& call, const Item& item) {
                const std::string from = Param(call.target, "settlementPeriodFrom");
                const std::string to = Param(call.target, "settlementPeriodTo");
                return Param(call.target, "from") == item.date && !from.empty() && !to.empty() &&
                       item.period >= std::stol(from) && item.period <= std::stol(to);
            },
    });
    feeds.push_back(Feed{
        .code = "SYSWARN",
        .table = "insights.syswarn",
        .path = "/datasets/SYSWARN/stream",
        .enveloped = false,
        .requests_per_poll = 1,
        .due = [](seconds since) { return since % 2s == 0s; },
        .publish =
            [](sys_seconds now, int) {
                const std::string time = ApiTime(now);
                return std::vector<Item>{
                    {fmt::format(R"({{"dataset":"SYSWARN","publishTime":"{0}",)"
                                 R"("warningText":"warning {0}"}})",
                                 time),
                     time,
                     "",
                     0,
                     {}}};
            },
        .asked =
            [](const InsightsCall& call, const Item& item) {
                return InWindow(item.time, call, "publishDateTimeFrom", "publishDateTimeTo", true);
            },
    });
    // Yesterday and today are asked at each poll.
    feeds.push_back(Feed{
        .code = "DISEBSP",
        .table = "insights.disebsp",
        .path = "/balancing/settlement/system-prices/",
        .enveloped = true,
        .requests_per_poll = 2,
        .due = [](seconds since) { return since % kPeriod == kPeriod / 2; },
        .publish =
            [](sys_seconds now, int n) {
                const std::string time = ApiTime(now);
                const std::string date = SettlementPeriodOf(now).first;
                return std::vector<Item>{
                    {fmt::format(R"({{"settlementDate":"{0}","settlementPeriod":{1},)"
                                 R"("startTime":"{2}","createdDateTime":"{2}",)"
                                 R"("systemSellPrice":71.5,"systemBuyPrice":71.5,)"
                                 R"("bsadDefaulted":false,"netImbalanceVolume":-120.5}})",
                                 date, n, time),
                     time,
                     date,
                     n,
                     {}}};
            },
        .asked = [](const InsightsCall& call,
                    const Item& item) { return call.path.ends_with("/" + item.date); },
    });
    return feeds;
}

class Schedule {
  public:
    Schedule() : feeds_(Feeds()) {}

    // Publishes what is due `since` the schedule's start.
    void PublishDue(seconds since) {
        std::lock_guard guard(lock_);
        const sys_seconds now = floor<seconds>(system_clock::now());
        for (Feed& feed : feeds_) {
            if (!feed.due(since)) {
                continue;
            }
            ++feed.publications;
            for (Item& item : feed.publish(now, feed.publications)) {
                item.published = steady_clock::now();
                feed.items.push_back(std::move(item));
            }
        }
    }
    std::vector<Feed> Published() const {
        std::lock_guard guard(lock_);
        return feeds_;
    }
    int Requests() const { return requests_; }

    InsightsAnswer Answer(const InsightsCall& call) {
        std::lock_guard guard(lock_);
        ++requests_;
        if (call.path == "/datasets/metadata/latest") {
            // A dataset's lastUpdated moves with each of its publications.
            std::string datasets;
            for (const Feed& feed : feeds_) {
                datasets += fmt::format(
                    R"({}{{"dataset":"{}","lastUpdated":"{}"}})", datasets.empty() ? "" : ",",
                    feed.code, ApiTime(sys_days{2024y / 1 / 1} + seconds{feed.publications}));
            }
            return {200, R"({"data":[)" + datasets + "]}", {}};
        }
        for (const Feed& feed : feeds_) {
            if (!call.path.starts_with(feed.path)) {
                continue;
            }
            std::string items;
            for (const Item& item : feed.items) {
                if (feed.asked(call, item)) {
                    items += (items.empty() ? "" : ",") + item.json;
                }
            }
            return {200, feed.enveloped ? R"({"data":[)" + items + "]}" : "[" + items + "]", {}};
        }
        return {404, "{}", {}};
    }

  private:
    mutable std::mutex lock_;
    std::vector<Feed> feeds_;
    int requests_ = 0;
};

long Rows(TestDatabase& database, const std::string& table) {
    if (database.Scalar("SELECT to_regclass('" + table + "') IS NOT NULL") != "t") {
        return 0;
    }
    return std::stol(database.Scalar("SELECT count(*) FROM " + table));
}

struct Lags {
    std::vector<duration<double>> lags;
    double Median() const { return lags.empty() ? 0 : lags[lags.size() / 2].count(); }
    double Worst() const { return lags.empty() ? 0 : lags.back().count(); }
};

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
    const std::vector<Feed> feeds = schedule.Published();
    std::string codes;
    for (const Feed& feed : feeds) {
        codes += (codes.empty() ? "" : ",") + feed.code;
    }
    FakeInsightsApi insights([&](const InsightsCall& call) { return schedule.Answer(call); });
    std::optional<FakeUpdateService> updates;
    if (kUpdateServicePort != 0) {
        updates.emplace();
    }
    TestDatabase database(*server);
    PtyProcess follow(TarnwickProgram(),
                      {"follow", "-w", "--source", "insights", "--tables", "insights", "-s", codes,
                       "--poll", std::to_string(kPoll.count()), "-N", database.name(), "-H",
                       server->host, "-U", server->user, "-P", server->port},
                      PtyProcess::Options{true, {"PGPASSWORD=" + server->password}});
    // The catch-up walk of today runs first; the schedule starts once every cursor stands.
    for (const auto ready_by = steady_clock::now() + 60s;
         Rows(database, "tarnwick_cursors") < static_cast<long>(feeds.size()) &&
         steady_clock::now() < ready_by;) {
        follow.Console().Output();
        std::this_thread::sleep_for(100ms);
    }
    std::this_thread::sleep_for(2s);
    const int requests_before = schedule.Requests();

    std::atomic<bool> publishing = true;
    std::thread publisher([&] {
        const auto start = steady_clock::now();
        for (auto next = start; steady_clock::now() - start < kFollowFor; next += 1s) {
            schedule.PublishDue(duration_cast<seconds>(next - start));
            std::this_thread::sleep_until(next + 1s);
        }
        publishing = false;
    });
    std::vector<Lags> lags(feeds.size());
    std::vector<std::size_t> seen(feeds.size(), 0);
    const auto watch_until = steady_clock::now() + kFollowFor + 10s;
    while (steady_clock::now() < watch_until) {
        follow.Console().Output();
        const auto now = steady_clock::now();
        const std::vector<Feed> published = schedule.Published();
        bool all_seen = true;
        for (std::size_t i = 0; i < published.size(); ++i) {
            const auto rows = static_cast<std::size_t>(Rows(database, published[i].table));
            for (; seen[i] < std::min(rows, published[i].items.size()); ++seen[i]) {
                lags[i].lags.push_back(now - published[i].items[seen[i]].published);
            }
            all_seen = all_seen && seen[i] == published[i].items.size();
        }
        if (!publishing && all_seen) {
            break;
        }
        std::this_thread::sleep_for(50ms);
    }
    publisher.join();
    const auto followed_for = duration<double>(kFollowFor).count();
    const int requests = schedule.Requests() - requests_before;
    follow.Signal(SIGTERM);
    const std::optional<int> status = follow.Wait(30s);

    Lags all;
    for (const Lags& one : lags) {
        all.lags.insert(all.lags.end(), one.lags.begin(), one.lags.end());
    }
    if (status != 0 || all.lags.empty()) {
        std::fprintf(stderr, "follow ended with %d, %zu lags:\n%s\n", status.value_or(-1),
                     all.lags.size(), follow.StandardError().c_str());
        return 1;
    }
    const double poll = duration<double>(kPoll).count();
    const std::vector<Feed> published = schedule.Published();
    int every_dataset_per_poll = 0;
    for (std::size_t i = 0; i < published.size(); ++i) {
        std::sort(lags[i].lags.begin(), lags[i].lags.end());
        every_dataset_per_poll += published[i].requests_per_poll;
        std::printf(
            "| `follow` %s, publication to commit, poll 30 s compressed to %lld s: median, "
            "worst | %.2f s, %.2f s | one poll interval: %.2f s | %.2f | worst <= 1 (+ transfer) "
            "|\n",
            published[i].code.c_str(), static_cast<long long>(kPoll.count()), lags[i].Median(),
            lags[i].Worst(), poll, lags[i].Worst() / poll);
    }
    std::sort(all.lags.begin(), all.lags.end());
    std::printf(
        "| `follow` all, publication to commit: median, worst | %.2f s, %.2f s | one poll "
        "interval: %.2f s | %.2f | worst <= 1 (+ transfer) |\n",
        all.Median(), all.Worst(), poll, all.Worst() / poll);
    for (const Feed& feed : published) {
        // Each item has a key of its own: an item stored twice would be a row too many.
        const long items = static_cast<long>(feed.items.size());
        const long stored = Rows(database, feed.table);
        std::printf(
            "| `follow` %s, items published / stored (none missing, none twice) | %ld / %ld | "
            "missing %ld, twice %ld | | equal |\n",
            feed.code.c_str(), items, stored, std::max(0L, items - stored),
            std::max(0L, stored - items));
    }
    // Polling every followed dataset at every interval, each with its own requests.
    const double every_dataset = every_dataset_per_poll * followed_for / poll;
    std::printf(
        "| `follow`, requests per hour (compressed) | %.0f | every dataset at every "
        "interval: %.0f | %.2f | |\n",
        requests * 3600 / followed_for, every_dataset * 3600 / followed_for,
        requests / every_dataset);
    return 0;
}
