#include "platform/progress_line.hpp"

#include <fmt/format.h>

#include "platform/log.hpp"

namespace tarnwick {

namespace {

constexpr const char* kSaveCursor = "\033[s";
constexpr const char* kRestoreCursor = "\033[u";
constexpr const char* kEraseLine = "\033[K";

}  // namespace

ProgressLine::ProgressLine(std::ostream& out) : out_(out) {}

void ProgressLine::Write(const std::string& text) {
    out_ << text;
    out_.flush();
}

void ProgressLine::Start() {
    Display([](bool) { return std::string{kSaveCursor}; }, false);
}

void ProgressLine::Show(double share, const std::string& detail) {
    const std::string percentage = fmt::format("{:.1f}%{}", share * 100, detail);
    Display(
        [&percentage](bool entry_written_since) {
            // A log entry written since stands on the line the cursor was saved on, or below it:
            // the line starts again under the entry instead of going back over it.
            return fmt::format("{}{}{}", entry_written_since ? kSaveCursor : kRestoreCursor,
                               kEraseLine, percentage);
        },
        true);
}

void ProgressLine::Finish() {
    Display([](bool) { return std::string{"\n"}; }, false);
}

// Only the console's standard output takes turns with the log; a captured stream is written as
// if no entry came between.
void ProgressLine::Display(const std::function<std::string(bool entry_written_since)>& piece,
                           bool leaves_line_open) {
    if (&out_ != &std::cout) {
        Write(piece(false));
        return;
    }
    out_.flush();
    log::WriteDisplay(piece, leaves_line_open);
}

}  // namespace tarnwick
