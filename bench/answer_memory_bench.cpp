// Peak memory of whole Insights runs of the built program against the size of one answer, for
// scripts/bench, each measured by GNU time (/usr/bin/time, its maximum resident set size) around
// the program alone:
// - a `-j 16` run over 32 BOD days of about 25 MB each, against `-j 1` over 8 other such days:
//   answers received and not yet read are held within a byte budget, so sixteen requests in
//   flight must not hold sixteen answers;
// - a run of one 1 GB answer: the 96,000 items of a BOD day, each with a field of about 10 KB
//   that has no column (the answer a server that pads its items would send).
//
// The fake Insights API serves each body from memory without copying it; the database is a new
// one on the server the PG* variables name, its tables made by a run of a small day first.
// With "quick", only the 1 GB answer is measured.

#include <fmt/format.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "bench/insights_bod_day.hpp"
#include "model/time/date_text.hpp"
#include "settings/settings.hpp"
#include "tests/loopback_port.hpp"
#include "tests/process_runner.hpp"
#include "tests/pty_process.hpp"
#include "tests/support/fakes/fake_insights_api.hpp"
#include "tests/support/fakes/fake_update_service.hpp"
#include "tests/support/test_database.hpp"

namespace tarnwick::testing {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

constexpr sys_days kTablesDay = 2024y / April / 29;
constexpr sys_days kParallelFirst = 2024y / May / 1;  // 32 days, -j 16
constexpr sys_days kSerialFirst = 2024y / June / 3;   // 8 days, -j 1
constexpr sys_days kLargeDay = 2024y / July / 2;      // the 1 GB answer
constexpr int kParallelDays = 32;
constexpr int kSerialDays = 8;
constexpr std::size_t kLargeBytes = 1'000'000'000;
constexpr double kMebibyte = 1024.0 * 1024.0;

// The BOD day's items with a field of their own, long enough for the body to reach `bytes`.
std::string PaddedDay(sys_days day, std::size_t bytes) {
    const std::string plain = bench::BodDayBody(day, 1, 50);
    const std::size_t items = static_cast<std::size_t>(bench::BodDayItems(day, 1, 50));
    const std::string_view opening = "{\"dataset\":\"BOD\",";
    const std::size_t extra = (bytes - plain.size()) / items;
    const std::string field = "\"remarks\":\"" + std::string(extra - 13, 'x') + "\",";
    std::string padded;
    padded.reserve(plain.size() + items * field.size());
    std::size_t from = 0;
    for (std::size_t at = plain.find(opening); at != std::string::npos;
         at = plain.find(opening, at + 1)) {
        padded.append(plain, from, at + 1 - from);
        padded += field;
        from = at + 1;
    }
    padded.append(plain, from);
    return padded;
}

// Serves /datasets/BOD: a full BOD day for every date of the measured runs, one unit's offer for
// the tables day, and the padded answer for kLargeDay, all made before the runs so that the runs
// never wait on the fake.
class BodServer {
  public:
    BodServer() {
        bodies_[DateText(kLargeDay)] =
            std::make_shared<const std::string>(PaddedDay(kLargeDay, kLargeBytes));
        bodies_[DateText(kTablesDay)] = std::make_shared<const std::string>(
            bench::BodDayBody(kTablesDay, 1, 50, bench::BodDayShape{1, 1}));
        for (const auto& [first, count] :
             {std::pair{kParallelFirst, kParallelDays}, std::pair{kSerialFirst, kSerialDays}}) {
            for (int i = 0; i < count; ++i) {
                const sys_days date = first + ::std::chrono::days{i};
                bodies_[DateText(date)] =
                    std::make_shared<const std::string>(bench::BodDayBody(date, 1, 50));
            }
        }
        // Every request in flight is answered at once, as by a large server.
        server_.new_task_queue = [] { return new httplib::ThreadPool(40); };
        server_.Get(
            "/datasets/BOD", [this](const httplib::Request& request, httplib::Response& response) {
                const auto found = bodies_.find(request.get_param_value("from").substr(0, 10));
                if (found == bodies_.end()) {
                    response.status = 404;
                    return;
                }
                std::shared_ptr<const std::string> body = found->second;
                response.set_content_provider(
                    body->size(), "application/json",
                    [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                        return sink.write(body->data() + offset,
                                          std::min<std::size_t>(length, 1 << 20));
                    });
            });
        if (!server_.bind_to_port("127.0.0.1", kInsightsApiPort)) {
            throw std::runtime_error("the fake Insights API cannot listen");
        }
        listener_ = std::thread([this] { server_.listen_after_bind(); });
        for (int tries = 0; tries < 500 && !server_.is_running(); ++tries) {
            std::this_thread::sleep_for(2ms);
        }
    }
    ~BodServer() {
        server_.stop();
        listener_.join();
    }
    BodServer(const BodServer&) = delete;
    BodServer& operator=(const BodServer&) = delete;

    std::size_t BytesOf(sys_days date) const { return bodies_.at(DateText(date))->size(); }
    std::size_t LargeBytes() const { return bodies_.at(DateText(kLargeDay))->size(); }

  private:
    std::map<std::string, std::shared_ptr<const std::string>> bodies_;
    httplib::Server server_;
    std::thread listener_;
};

// GNU time's maximum resident set size of one `tarnwick run -w` of BOD over `days` dates from
// `first` with `parallel` requests in flight, in MiB; nothing when it did not end well.
std::optional<double> PeakMebibytes(const TestDatabase& database, sys_days first, int days,
                                    int parallel) {
    const PgServer& server = database.server();
    const std::string measured = fmt::format("/tmp/tarnwick-answer-memory-{}", getpid());
    const ProcessOutcome run = RunProcess("/usr/bin/time",
                                          {"-f",
                                           "%M",
                                           "-o",
                                           measured,
                                           TarnwickProgram(),
                                           "run",
                                           "-w",
                                           "--source",
                                           "insights",
                                           "-s",
                                           "BOD",
                                           "-j",
                                           std::to_string(parallel),
                                           "-f",
                                           DateText(first),
                                           "-t",
                                           DateText(first + ::std::chrono::days{days - 1}),
                                           "-N",
                                           database.name(),
                                           "-H",
                                           server.host,
                                           "-U",
                                           server.user,
                                           "-P",
                                           server.port},
                                          "", 30min);
    std::ifstream in(measured);
    long kib = 0;
    in >> kib;
    std::filesystem::remove(measured);
    if (run.status != 0 || kib <= 0) {
        std::fprintf(stderr, "the BOD run from %s (-j %d) failed:\n%s\n", DateText(first).c_str(),
                     parallel, run.standard_error.c_str());
        return std::nullopt;
    }
    std::fprintf(stderr, "%s", run.standard_error.c_str());
    return static_cast<double>(kib) / 1024;
}

int Main(std::string_view mode) {
    const std::optional<PgServer> server = PgServerFromEnvironment();
    if (!server) {
        std::fprintf(stderr, "PGHOST, PGPORT, PGUSER and PGPASSWORD name no server\n");
        return 2;
    }
    BodServer insights;
    // A build with an update service asks it before every run.
    std::optional<FakeUpdateService> updates;
    if (!std::string_view(settings::kUpdateBaseUrl).empty()) {
        updates.emplace();
    }
    TestDatabase database(*server);
    if (!PeakMebibytes(database, kTablesDay, 1, 1)) {
        return 1;
    }
    const double answer = static_cast<double>(insights.BytesOf(kParallelFirst)) / kMebibyte;
    if (mode != "quick") {
        const std::optional<double> parallel =
            PeakMebibytes(database, kParallelFirst, kParallelDays, 16);
        const std::optional<double> serial =
            parallel ? PeakMebibytes(database, kSerialFirst, kSerialDays, 1) : std::nullopt;
        if (!serial) {
            return 1;
        }
        const double limit = 4 * answer + 64;
        std::printf(
            "| Peak memory of a `-j 16` Insights run over %d BOD days (GNU time) | %.1f MiB | one "
            "answer: %.1f MiB (limit %.1f MiB); `-j 1` over %d days: %.1f MiB | %.2f of the "
            "limit | <= 4 x answer + 64 MiB (1.0) |\n",
            kParallelDays, *parallel, answer, limit, kSerialDays, *serial, *parallel / limit);
        std::fflush(stdout);
    }
    const std::optional<double> large = PeakMebibytes(database, kLargeDay, 1, 1);
    if (!large) {
        return 1;
    }
    const double large_answer = static_cast<double>(insights.LargeBytes()) / kMebibyte;
    const double limit = 1.5 * large_answer + 40;
    std::printf(
        "| Peak memory of a run of one 1 GB Insights answer (GNU time) | %.1f MiB | the answer: "
        "%.1f MiB (limit %.1f MiB) | %.2f of the limit | <= 1.5 x answer + 40 MiB (1.0) |\n",
        *large, large_answer, limit, *large / limit);
    return 0;
}

}  // namespace
}  // namespace tarnwick::testing

int main(int argc, char** argv) {
    return tarnwick::testing::Main(argc > 1 ? argv[1] : "");
}
