/*
 * Runs each exchange on a line terminal built after raw mode is set, so scope exit destroys the
 * terminal before the RawMode object.
 */
#include "app/terminal/question_console.hpp"

#include <fmt/format.h>

namespace tarnwick {

Status RawConsole::Exchange(const std::function<Status(CustomTerminal&)>& exchange) {
    Result<console::RawMode> raw = console::MakeRaw(handle_);
    if (!raw) {
        return Error(fmt::format("error setting up terminal: {}", raw.error().text()));
    }
    LineTerminal terminal(handle_, options_);
    return exchange(terminal);
}

}  // namespace tarnwick
