#pragma once

#include <termios.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace tarnwick::testing {

using namespace std::chrono_literals;

// How long a test waits for a console to show something before it gives up.
inline constexpr std::chrono::milliseconds kConsoleWait = 10s;

// The user's side of a pseudo-terminal: what is typed into it and what its screen has shown.
// Every wait is bounded, so a test never hangs on a console that stays silent.
class PtyMaster {
  public:
    PtyMaster() = default;
    explicit PtyMaster(int fd) : fd_(fd) {}
    PtyMaster(PtyMaster&& other) noexcept;
    PtyMaster& operator=(PtyMaster&& other) noexcept;
    ~PtyMaster();

    // Sends keystrokes (raw bytes, e.g. "\r" for Enter, "\x03" for Ctrl-C).
    void Type(std::string_view keys);

    // Reads the screen until its whole output so far contains `text`; false after `timeout`.
    bool WaitFor(std::string_view text, std::chrono::milliseconds timeout = kConsoleWait);

    // Waits until the console's mode satisfies `accepts`; false after `timeout`. Lets a test
    // type only once the program has switched the mode (typing earlier would be echoed).
    bool WaitForMode(const std::function<bool(const termios&)>& accepts,
                     std::chrono::milliseconds timeout = kConsoleWait);
    bool WaitForEchoOff(std::chrono::milliseconds timeout = kConsoleWait);
    bool WaitForRawMode(std::chrono::milliseconds timeout = kConsoleWait);

    // Everything the screen has shown so far (no waiting).
    const std::string& Output();
    // Forgets the output read so far, so the next waits look only at what comes after.
    void ClearOutput();

    // Reads until the other side is closed; false if it is still open after `timeout`.
    bool ReadToEnd(std::chrono::milliseconds timeout);

    int fd() const { return fd_; }

  private:
    // Reads what is available within `timeout`; false once the other side has closed.
    bool read_some(std::chrono::milliseconds timeout);

    int fd_ = -1;
    bool closed_ = false;
    std::string output_;
};

// A pseudo-terminal pair for console tests inside the test program: the console side is handed to
// the code under test, the master side plays the user.
class PtyPair {
  public:
    PtyPair();  // throws std::runtime_error when no pseudo-terminal can be opened
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    int Console() const { return console_; }
    PtyMaster& User() { return user_; }

  private:
    PtyMaster user_;
    int console_ = -1;
};

}  // namespace tarnwick::testing
