#pragma once

// The console of the program: raw mode and its restore, a hidden line read, and the bytes of
// keystrokes and output. One implementation per platform sits beside this header
// (console_posix.cpp on POSIX systems).
//
// While this code has the console in a changed mode (raw, or echo off for a hidden read), the
// mode it had before is restored first whatever ends the program: SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, SIGABRT or exit().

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

// Fails with the system's error text (such as "inappropriate ioctl for device") when `handle` is
// not a console.
Status CheckConsole(ConsoleHandle handle);

// The console in raw mode for as long as the object lives: line input, echo and the console's
// own handling of Ctrl-C are off. The previous mode comes back when it is destroyed or restored.
class RawMode {
  public:
    struct State;

    explicit RawMode(std::unique_ptr<State> state);
    RawMode(RawMode&& other) noexcept;
    RawMode& operator=(RawMode&& other) = delete;
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;
    ~RawMode();

    // Sets the console back to its previous mode now; later calls and the destructor do nothing.
    Status Restore();

  private:
    std::unique_ptr<State> state_;
};

// Puts the console behind `handle` into raw mode. Fails with the system's error text when the
// handle is not a console; the mode is then unchanged.
Result<RawMode> MakeRaw(ConsoleHandle handle);

// Reads a line without echo: line input and echo off, control keys (Ctrl-C) still acted on by
// the console. First discards what was typed before the call and not yet read; then reads byte
// by byte up to the first line end (the carriage return of the Enter key, or a line feed), lets
// backspace remove the last byte, and sets the console back to its previous mode. When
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
