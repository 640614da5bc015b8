// Figures of whole data runs of the built program, for scripts/bench: its own CPU time per
// 1,000-record BOD response, and its peak memory over a long run. Each comes with a baseline run
// of the same build made here: the same walk with one-record responses, and a short range.
// The program runs on a pseudo-terminal against a fake BMRS API on the port of its built-in
// address and a database of its own on the server the PG* variables name. A bench build asks
// without its one-second pauses.

#include <fmt/format.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/pty_process.hpp"
#include "tests/support/fakes/fake_bmrs_api.hpp"
#include "tests/support/test_database.hpp"

namespace tarnwick::testing {
namespace {

using namespace std::chrono_literals;

constexpr int kResponsesPerDate = 50;

std::string Header() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><response>"
           "<responseMetadata><httpCode>200</httpCode><errorType>Ok</errorType>"
           "<description>Success</description></responseMetadata><responseBody><responseList>";
}

std::string Footer() {
    return "</responseList></responseBody></response>";
}

// `items` BOD items of one settlement period, each of another BM unit.
std::string BodResponse(const BmrsCall& call, int items) {
    const std::string& date = call.query.at("SettlementDate");
    const int period = std::stoi(call.query.at("SettlementPeriod"));
    const int minutes = (period - 1) * 30;
    std::string xml = Header();
    for (int i = 0; i < items; ++i) {
        xml += fmt::format(
            "<item><recordType>BOD</recordType><bmUnitID>T_BENCH-{0}</bmUnitID>"
            "<bMUnitType>T</bMUnitType><leadPartyName>Bench Power Ltd</leadPartyName>"
            "<ngcBMUnitName>BENCH-{0}</ngcBMUnitName><settlementDate>{1}</settlementDate>"
            "<settlementPeriod>{2}</settlementPeriod>"
            "<timeFrom>{1} {3:02}:{4:02}:00</timeFrom><timeTo>{1} {3:02}:{4:02}:00</timeTo>"
            "<bidOfferPairNumber>{5}</bidOfferPairNumber><bidOfferLevelFrom>-200.0"
            "</bidOfferLevelFrom><bidOfferLevelTo>150.5</bidOfferLevelTo><bidPrice>45.5"
            "</bidPrice><offerPrice>99.25</offerPrice><activeFlag>Y</activeFlag></item>",
            i, date, period, minutes / 60 % 24, minutes % 60, i % 10 - 5);
    }
    return xml + Footer();
}

// `items` system frequency readings of one date, fifteen seconds apart.
std::string FreqResponse(const BmrsCall& call, int items) {
    const std::string date = call.query.at("FromDateTime").substr(0, 10);
    std::string xml = Header();
    for (int i = 0; i < items; ++i) {
        const int second = i * 15;
        xml += fmt::format(
            "<item><recordType>FREQ</recordType><reportSnapshotTime>{}</reportSnapshotTime>"
            "<spotTime>{:02}:{:02}:{:02}</spotTime><frequency>49.{:03}</frequency>"
            "<activeFlag>Y</activeFlag></item>",
            date, second / 3600, second / 60 % 60, second % 60, i % 1000);
    }
    return xml + Footer();
}

struct RunFigures {
    double cpu_seconds = 0;  // user and system time of the program
    double peak_megabytes = 0;
};

double Seconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// One data run of the built program into a new database; nothing when it did not end well.
std::optional<RunFigures> Run(const PgServer& server, const std::string& service,
                              const std::string& from, const std::string& to) {
    TestDatabase database(server);
    PtyProcess program(TarnwickProgram(),
                       {"run", "-k", "bench-key", "-s", service, "-f", from, "-t", to, "-N",
                        database.name(), "-H", server.host, "-U", server.user, "-P", server.port},
                       PtyProcess::Options{true, {}});
    if (!WaitForPasswordPrompt(program)) {
        std::fprintf(stderr, "no password prompt:\n%s%s\n", program.Console().Output().c_str(),
                     program.StandardError().c_str());
        return std::nullopt;
    }
    program.Console().Type(server.password + "\r");
    const std::optional<int> status = program.Wait(30min);
    if (status != 0) {
        std::fprintf(stderr, "the %s run from %s to %s failed:\n%s\n", service.c_str(),
                     from.c_str(), to.c_str(), program.StandardError().c_str());
        return std::nullopt;
    }
    const rusage& usage = program.Usage();
    return RunFigures{Seconds(usage.ru_utime) + Seconds(usage.ru_stime),
                      static_cast<double>(program.PeakResidentKib()) / 1024};
}

// The least CPU time of `repeats` runs: the other work of the machine only ever adds to it.
std::optional<double> LeastCpu(const PgServer& server, int repeats) {
    std::optional<double> least;
    for (int i = 0; i < repeats; ++i) {
        const std::optional<RunFigures> run = Run(server, "BOD", "2021-03-01", "2021-03-01");
        if (!run) {
            return std::nullopt;
        }
        least = std::min(least.value_or(run->cpu_seconds), run->cpu_seconds);
    }
    return least;
}

// The program's CPU per 1,000-record BOD response, against one-record responses.
bool ReportCpu(const PgServer& server, int& items) {
    items = 1000;
    const std::optional<double> full = LeastCpu(server, 3);
    items = 1;
    const std::optional<double> single = LeastCpu(server, 3);
    if (!full || !single) {
        return false;
    }
    const double per_response = (*full - *single) / kResponsesPerDate * 1000;
    const double baseline_per_response = *single / kResponsesPerDate * 1000;
    std::printf(
        "| Program CPU per 1,000-record BOD response, end to end | %.1f ms | one-record "
        "responses: %.1f ms each | %.4f of the 1 s pause | <= 5 ms (0.005) |\n",
        per_response, baseline_per_response, per_response / 1000);
    std::fflush(stdout);
    return true;
}

// The peak memory of a 300-date run against a 10-date run.
bool ReportMemory(const PgServer& server, int& items) {
    items = 1000;
    const std::optional<RunFigures> short_run = Run(server, "FREQ", "2021-01-01", "2021-01-10");
    const std::optional<RunFigures> long_run = Run(server, "FREQ", "2021-01-01", "2021-10-27");
    if (!short_run || !long_run) {
        return false;
    }
    std::printf(
        "| Peak memory of a 300-date run (FREQ, 1,000 items a date) | %.1f MB | 10 dates: %.1f "
        "MB | %.2f | <= 1.2 |\n",
        long_run->peak_megabytes, short_run->peak_megabytes,
        long_run->peak_megabytes / short_run->peak_megabytes);
    std::fflush(stdout);
    return true;
}

// Both figures, or only the one named: "cpu" or "memory".
int Main(std::string_view only) {
    if (!only.empty() && only != "cpu" && only != "memory") {
        std::fprintf(stderr, "usage: data_run_bench [cpu|memory]\n");
        return 2;
    }
    const std::optional<PgServer> server = PgServerFromEnvironment();
    if (!server) {
        std::fprintf(stderr, "PGHOST, PGPORT, PGUSER and PGPASSWORD name no server\n");
        return 2;
    }
    int items = 1000;
    FakeBmrsApi bmrs([&items](const BmrsCall& call) -> BmrsAnswer {
        return call.service == "FREQ" ? FreqResponse(call, items) : BodResponse(call, items);
    });
    if ((only != "memory" && !ReportCpu(*server, items)) ||
        (only != "cpu" && !ReportMemory(*server, items))) {
        return 1;
    }
    return 0;
}

}  // namespace
}  // namespace tarnwick::testing

int main(int argc, char** argv) {
    return tarnwick::testing::Main(argc > 1 ? argv[1] : "");
}
