#pragma once

// The console of the program: raw mode and its restore, a hidden line read, and the bytes of
// keystrokes and output. One implementation per platform sits beside this header
// (console_posix.cpp on POSIX systems).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace tarnwick::console {

// The platform's handle of a console stream: a file descriptor on POSIX systems.
using ConsoleHandle = std::intptr_t;

ConsoleHandle StandardInput();
ConsoleHandle StandardOutput();

// A console mode saved before changing it; its contents belong to the platform implementation.
class ConsoleMode {
  public:
    struct State;

    ConsoleMode() = default;
    explicit ConsoleMode(std::shared_ptr<const State> state) : state_(std::move(state)) {}

    const State* state() const { return state_.get(); }

  private:
    std::shared_ptr<const State> state_;
};

// Turns off line input, echo and the console's own handling of Ctrl-C on the console behind
// `handle`, and returns the mode it had before. Fails with the system's error text (such as
// "inappropriate ioctl for device") when the handle is not a console.
Result<ConsoleMode> MakeRaw(ConsoleHandle handle);

// Sets the console back to a mode returned by MakeRaw.
Status Restore(ConsoleHandle handle, const ConsoleMode& mode);

// Reads a line without echo: line input and echo off, control keys (Ctrl-C) still acted on by
// the console. Reads byte by byte up to the carriage return of the Enter key, drops line feeds,
// lets backspace remove the last byte, and sets the console back to its previous mode. When
// input ends after at least one byte those bytes are the line; before any byte it is an error of
// kind end_of_input.
Result<std::string> ReadHiddenLine(ConsoleHandle handle);

// Reads the bytes available (at least one, waiting for them); 0 means input has ended.
Result<std::size_t> ReadBytes(ConsoleHandle handle, std::span<char> buffer);

// Writes all of `bytes`; returns the count written.
Result<std::size_t> WriteBytes(ConsoleHandle handle, std::string_view bytes);

// The error that stands for the end of console input.
inline Error EndOfInput() {
    return Error("EOF", ErrorKind::end_of_input);
}

}  // namespace tarnwick::console
