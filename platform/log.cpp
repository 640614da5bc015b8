#include "platform/log.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <utility>

namespace tarnwick::log {
namespace {

std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}

// Whether standard output ends in a line that is still being written.
std::atomic<bool> output_line_open = false;

// Whether an entry was written since the last piece of a display; guarded by Lock().
bool entry_written_since_display = false;

}  // namespace

void SetOutputLineOpen(bool open) {
    output_line_open = open;
}

std::string Stamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return fmt::format("{:%Y/%m/%d %H:%M:%S}", local);
}

bool OutputIsTerminal() {
    static const bool terminal = isatty(STDOUT_FILENO) == 1;
    return terminal;
}

void Print(std::string_view text) {
    std::string entry = Stamp();
    entry += ' ';
    entry += text;
    if (entry.back() != '\n') {
        entry += '\n';
    }
    std::lock_guard guard(Lock());
    if (output_line_open.exchange(false)) {
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    std::fwrite(entry.data(), 1, entry.size(), stderr);
    std::fflush(stderr);
    entry_written_since_display = true;
}

void WriteDisplay(const std::function<std::string(bool entry_written_since)>& piece,
                  bool leaves_line_open) {
    std::lock_guard guard(Lock());
    const std::string text = piece(std::exchange(entry_written_since_display, false));
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    output_line_open = leaves_line_open;
}

void PrintOutputLine(std::string_view line) {
    std::string text;
    text.reserve(line.size() + 2);
    std::lock_guard guard(Lock());
    if (output_line_open.exchange(false)) {
        text += '\n';
    }
    text += line;
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    // The notice stands where the display was: it starts again below, as after a log entry.
    entry_written_since_display = true;
}

void Fatal(std::string_view text) {
    Print(text);
    std::fflush(stdout);
    std::_Exit(1);
}

}  // namespace tarnwick::log
