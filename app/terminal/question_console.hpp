#pragma once

#include <functional>

#include "app/terminal/custom_terminal.hpp"
#include "app/terminal/line_terminal.hpp"
#include "platform/console/console.hpp"
#include "platform/error.hpp"

namespace tarnwick {

// Where the program asks its questions. The line terminal is open only for one exchange (a
// question, its answers, a notice after it), so the console can be in raw mode for that alone.
class QuestionConsole {
  public:
    virtual ~QuestionConsole() = default;

    // Runs `exchange` on the line terminal and returns its outcome. Fails without running it
    // when the console cannot be prepared.
    virtual Status Exchange(const std::function<Status(CustomTerminal&)>& exchange) = 0;
};

// The console behind a handle: raw mode and a line terminal over it for each exchange, the
// previous mode back after it.
class RawConsole final : public QuestionConsole {
  public:
    RawConsole(console::ConsoleHandle handle, LineTerminal::Options options)
        : handle_(handle), options_(std::move(options)) {}

    Status Exchange(const std::function<Status(CustomTerminal&)>& exchange) override;

  private:
    console::ConsoleHandle handle_;
    LineTerminal::Options options_;
};

}  // namespace tarnwick
