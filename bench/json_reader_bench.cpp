// Two JSON readers over the same Insights BOD day of about 100,000 items (a body of 24 MB, the
// size of a real day's answer): nlohmann's SAX parser, which the Insights reader uses, and
// simdjson's On Demand API, with the kernel a build with the project's flags gets and with the
// Haswell (AVX2) kernel that a build for this machine would get. Each reads the body into the same
// values, every field of every item as the Insights road keeps it (strings unescaped, numbers as
// their text, true and false as "T" and "F"), and each also makes a bare pass that visits every
// value and keeps none. The Insights reader itself (items into rows of the layout) is measured on
// the same body for scale. Before the benchmarks run, both readers' values are compared; the
// program fails when they differ.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/bod_item_values.hpp"
#include "bench/insights_bod_day.hpp"
#include "bench/simdjson_items.hpp"
#include "transformation/insights_reader.hpp"

namespace tarnwick::bench {
namespace {

using namespace std::chrono;

constexpr sys_days kDay = 2024y / May / 1;

// The body with simdjson's padding of spare capacity past its end (as a body read into a buffer
// with that much room would have).
const std::string& TheBody() {
    static const std::string body = [] {
        std::string made = BodDayBody(kDay, 1, 50);
        made.reserve(made.size() + kSimdjsonPadding);
        return made;
    }();
    return body;
}

// nlohmann's SAX events into items: {"data": [ {...}, ... ]}; other members are skipped.
class NlohmannItems : public nlohmann::json::json_sax_t {
  public:
    explicit NlohmannItems(std::vector<BodItem>& items) : items_(items) {}

    bool null() override { return Value({}); }
    bool boolean(bool val) override { return Value(val ? "T" : "F"); }
    bool number_integer(number_integer_t val) override { return Value(fmt::format("{}", val)); }
    bool number_unsigned(number_unsigned_t val) override { return Value(fmt::format("{}", val)); }
    bool number_float(number_float_t, const string_t& text) override { return Value(text); }
    bool string(string_t& val) override { return Value(std::move(val)); }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override {
        if (++depth_ == 3 && in_data_) {
            items_.emplace_back();
        }
        return true;
    }
    bool end_object() override {
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override {
        ++depth_;
        return true;
    }
    bool end_array() override {
        if (depth_-- == 2) {
            in_data_ = false;
        }
        return true;
    }
    bool key(string_t& val) override {
        if (depth_ == 1) {
            in_data_ = val == "data";
        } else if (depth_ == 3) {
            field_ = BodFieldIndex(val);
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception&) override {
        return false;
    }

  private:
    bool Value(std::string text) {
        if (depth_ == 3 && in_data_ && field_ >= 0) {
            items_.back()[static_cast<std::size_t>(field_)] = std::move(text);
        }
        return true;
    }

    std::vector<BodItem>& items_;
    int depth_ = 0;
    bool in_data_ = false;
    int field_ = -1;
};

std::optional<std::vector<BodItem>> ReadWithNlohmann(const std::string& body) {
    std::vector<BodItem> items;
    NlohmannItems reader(items);
    if (!nlohmann::json::sax_parse(body, &reader)) {
        return std::nullopt;
    }
    return items;
}

// Counts the values of the body's items without keeping them.
class NlohmannCount : public nlohmann::json::json_sax_t {
  public:
    std::size_t values = 0;
    bool null() override { return ++values, true; }
    bool boolean(bool) override { return ++values, true; }
    bool number_integer(number_integer_t) override { return ++values, true; }
    bool number_unsigned(number_unsigned_t) override { return ++values, true; }
    bool number_float(number_float_t, const string_t&) override { return ++values, true; }
    bool string(string_t&) override { return ++values, true; }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool key(string_t&) override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception&) override {
        return false;
    }
};

void Processed(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * BodDayItems(kDay, 1, 50));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(TheBody().size()));
}

void NlohmannSaxPass(benchmark::State& state) {
    for (auto _ : state) {
        NlohmannCount counter;
        benchmark::DoNotOptimize(nlohmann::json::sax_parse(TheBody(), &counter));
        benchmark::DoNotOptimize(counter.values);
    }
    Processed(state);
}

template <std::size_t (*count)(const std::string&)>
void SimdjsonOnDemandPass(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(count(TheBody()));
    }
    Processed(state);
}

void NlohmannSaxToValues(benchmark::State& state) {
    for (auto _ : state) {
        std::optional<std::vector<BodItem>> items = ReadWithNlohmann(TheBody());
        benchmark::DoNotOptimize(items);
    }
    Processed(state);
}

template <std::optional<std::vector<BodItem>> (*read)(const std::string&)>
void SimdjsonOnDemandToValues(benchmark::State& state) {
    for (auto _ : state) {
        std::optional<std::vector<BodItem>> items = read(TheBody());
        benchmark::DoNotOptimize(items);
    }
    Processed(state);
}

void InsightsReaderToRows(benchmark::State& state) {
    const RawResponse data{"BOD", TheBody(), {"BOD"}};
    InsightsReader reader;
    for (auto _ : state) {
        state.PauseTiming();
        RawResponse response = data;  // reading takes the body
        state.ResumeTiming();
        Result<ParsedResponse> parsed = reader.Read(std::move(response));
        benchmark::DoNotOptimize(parsed);
    }
    Processed(state);
}

// Both readers' values of the body, compared before anything is timed.
bool SameValues(std::optional<std::vector<BodItem>> (*read)(const std::string&),
                std::string_view kernel) {
    const std::optional<std::vector<BodItem>> nlohmann = ReadWithNlohmann(TheBody());
    const std::optional<std::vector<BodItem>> simdjson = read(TheBody());
    if (!nlohmann || !simdjson || *nlohmann != *simdjson ||
        nlohmann->size() != static_cast<std::size_t>(BodDayItems(kDay, 1, 50))) {
        std::fprintf(stderr,
                     "nlohmann and simdjson (%.*s) read different values (%zu and %zu items)\n",
                     static_cast<int>(kernel.size()), kernel.data(),
                     nlohmann ? nlohmann->size() : 0, simdjson ? simdjson->size() : 0);
        return false;
    }
    return true;
}

void Milliseconds(benchmark::internal::Benchmark* registered) {
    registered->Unit(benchmark::kMillisecond);
}

// Registers the benchmarks of every reader this machine runs; false when two readers disagree.
bool Register() {
    namespace portable = simdjson_portable;
    namespace haswell = simdjson_haswell;
    if (!SameValues(portable::ReadItems, portable::Kernel())) {
        return false;
    }
    const bool with_haswell = portable::HaswellRuns();
    if (with_haswell && !SameValues(haswell::ReadItems, haswell::Kernel())) {
        return false;
    }
    Milliseconds(benchmark::RegisterBenchmark("NlohmannSaxPass", NlohmannSaxPass));
    Milliseconds(benchmark::RegisterBenchmark("SimdjsonPortablePass",
                                              SimdjsonOnDemandPass<portable::CountValues>));
    if (with_haswell) {
        Milliseconds(benchmark::RegisterBenchmark("SimdjsonHaswellPass",
                                                  SimdjsonOnDemandPass<haswell::CountValues>));
    }
    Milliseconds(benchmark::RegisterBenchmark("NlohmannSaxToValues", NlohmannSaxToValues));
    Milliseconds(benchmark::RegisterBenchmark("SimdjsonPortableToValues",
                                              SimdjsonOnDemandToValues<portable::ReadItems>));
    if (with_haswell) {
        Milliseconds(benchmark::RegisterBenchmark("SimdjsonHaswellToValues",
                                                  SimdjsonOnDemandToValues<haswell::ReadItems>));
    }
    Milliseconds(benchmark::RegisterBenchmark("InsightsReaderToRows", InsightsReaderToRows));
    std::fprintf(stderr, "simdjson kernels: %.*s (portable build), %s (Haswell build)\n",
                 static_cast<int>(portable::Kernel().size()), portable::Kernel().data(),
                 with_haswell ? std::string(haswell::Kernel()).c_str() : "not run on this machine");
    return true;
}

// A figure of /proc/self/status in KiB ("VmRSS", "VmHWM"), or -1.
long StatusKibibytes(std::string_view name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(name) && line.size() > name.size() && line[name.size()] == ':') {
            return std::stol(line.substr(name.size() + 1));
        }
    }
    return -1;
}

// The resident memory that one read of the body adds at its peak, over what the process held
// before it, measured in a child process of its own so that no read inherits another's heap.
long ReadPeakKibibytes(const std::function<std::size_t()>& read_body) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) {
        return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts at the present size
        const long before = StatusKibibytes("VmRSS");
        benchmark::DoNotOptimize(read_body());
        const long grown = StatusKibibytes("VmHWM") - before;
        const ssize_t written = write(pipe_ends[1], &grown, sizeof grown);
        _exit(written == sizeof grown ? 0 : 1);
    }
    close(pipe_ends[1]);
    long grown = -1;
    if (child < 0 || read(pipe_ends[0], &grown, sizeof grown) != sizeof grown) {
        grown = -1;
    }
    close(pipe_ends[0]);
    if (child > 0) {
        waitpid(child, nullptr, 0);
    }
    return grown;
}

// Each reader's peak memory over one read of the body, in a line each.
int ReportMemory() {
    namespace portable = simdjson_portable;
    namespace haswell = simdjson_haswell;
    const std::string& body = TheBody();
    std::printf("body: %.1f MiB\n", static_cast<double>(body.size()) / (1024 * 1024));
    const std::vector<std::pair<const char*, std::function<std::size_t()>>> readers = {
        {"NlohmannSaxPass",
         [&] {
             NlohmannCount counter;
             nlohmann::json::sax_parse(body, &counter);
             return counter.values;
         }},
        {"SimdjsonPortablePass", [&] { return portable::CountValues(body); }},
        {"SimdjsonHaswellPass", [&] { return haswell::CountValues(body); }},
        {"NlohmannSaxToValues",
         [&] { return ReadWithNlohmann(body).value_or(std::vector<BodItem>{}).size(); }},
        {"SimdjsonPortableToValues",
         [&] { return portable::ReadItems(body).value_or(std::vector<BodItem>{}).size(); }},
        {"SimdjsonHaswellToValues",
         [&] { return haswell::ReadItems(body).value_or(std::vector<BodItem>{}).size(); }},
    };
    for (const auto& [name, read_body] : readers) {
        if (std::string_view(name).starts_with("SimdjsonHaswell") && !portable::HaswellRuns()) {
            continue;
        }
        std::printf("%s: peak %.1f MiB over the body\n", name,
                    static_cast<double>(ReadPeakKibibytes(read_body)) / 1024);
    }
    return 0;
}

}  // namespace
}  // namespace tarnwick::bench

int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == "memory") {
        return tarnwick::bench::ReportMemory();
    }
    benchmark::Initialize(&argc, argv);
    if (!tarnwick::bench::Register()) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
