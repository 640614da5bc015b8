#include "platform/log.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

namespace tarnwick::log {
namespace {

std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}

// What standard output ends in: a finished line, a progress line being written, or the empty start
// of one that notices were put above.
enum class OutputLine { finished, open, emptied };
std::atomic<OutputLine> outputLine = OutputLine::finished;

}  // namespace

void SetOutputLineOpen(bool open) {
    outputLine = open ? OutputLine::open : OutputLine::finished;
}

std::string Stamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return fmt::format("{:%Y/%m/%d %H:%M:%S}", local);
}

void Print(std::string_view text) {
    std::string entry = Stamp();
    entry += ' ';
    entry += text;
    if (entry.back() != '\n') {
        entry += '\n';
    }
    std::lock_guard guard(Lock());
    const OutputLine before = outputLine.load();
    if (before == OutputLine::open) {
        outputLine = OutputLine::finished;
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    std::fwrite(entry.data(), 1, entry.size(), stderr);
    std::fflush(stderr);
    if (before == OutputLine::emptied) {
        // The entry took the line the progress was to be written on: it goes on below.
        std::fputs("\033[s", stdout);
        std::fflush(stdout);
    }
}

void PrintOutputLine(std::string_view line) {
    std::lock_guard guard(Lock());
    const OutputLine before = outputLine.load();
    std::string text;
    text.reserve(line.size() + 8);
    if (before == OutputLine::open) {
        text += '\n';
    }
    text += line;
    text += '\n';
    if (before != OutputLine::finished) {
        text += "\033[s";  // the progress line is rewritten from here on, below the notice
        outputLine = OutputLine::emptied;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void Fatal(std::string_view text) {
    Print(text);
    std::fflush(stdout);
    std::_Exit(1);
}

}  // namespace tarnwick::log

namespace tarnwick {

void ExitIfError(const Status& err, std::string_view message) {
    if (err) {
        log::Fatal(std::string(message) + err->text());
    }
}

}  // namespace tarnwick
