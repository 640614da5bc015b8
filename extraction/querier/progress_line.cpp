#include "extraction/querier/progress_line.hpp"

#include <fmt/format.h>

#include "platform/log.hpp"

namespace tarnwick {

ProgressLine::ProgressLine(std::ostream& out) : out_(out) {}

void ProgressLine::Write(const std::string& text) {
    out_ << text;
    out_.flush();
}

void ProgressLine::Start() {
    Write("\033[s");
}

void ProgressLine::Show(double share) {
    Write(fmt::format("\033[u\033[K{:.1f}%", share * 100));
    MarkOpen(true);
}

void ProgressLine::Finish() {
    Write("\n");
    MarkOpen(false);
}

// Only the console's standard output is the log's concern; a captured stream is not.
void ProgressLine::MarkOpen(bool open) {
    if (&out_ == &std::cout) {
        log::SetOutputLineOpen(open);
    }
}

}  // namespace tarnwick
