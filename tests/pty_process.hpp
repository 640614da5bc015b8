#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/pty_master.hpp"

namespace tarnwick::testing {

// The program built by this tree, for tests that run it as a user would.
std::string TarnwickProgram();

// A program started on a pseudo-terminal of its own, as if run from an interactive console:
// its standard input and output are the console; standard error is the console too, or a pipe
// of its own when asked for (so a test can tell log lines from what the user reads).
class PtyProcess {
  public:
    struct Options {
        bool separate_standard_error = false;
        // "NAME=value" entries added to the test's own environment, replacing those of the name.
        std::vector<std::string> environment;
    };

    // Starts `program` with `arguments` (not counting the program itself). Throws
    // std::runtime_error when it cannot be started.
    PtyProcess(const std::string& program, const std::vector<std::string>& arguments,
               Options options);
    PtyProcess(const std::string& program, const std::vector<std::string>& arguments)
        : PtyProcess(program, arguments, Options{}) {}
    // Kills the program if it still runs.
    ~PtyProcess();
    PtyProcess(const PtyProcess&) = delete;
    PtyProcess& operator=(const PtyProcess&) = delete;

    // The user's side of the console: type into it, wait for text on it.
    PtyMaster& Console() { return console_; }

    // Waits for the program to end, reading the rest of its output. Returns its exit status
    // (128 + the signal number when a signal ended it), or nothing when it is still running after
    // `timeout`; it is then killed.
    std::optional<int> Wait(std::chrono::milliseconds timeout = kConsoleWait);

    // The CPU time of the program, once Wait has seen it end. Its ru_maxrss is no measure of
    // the program's memory: it counts what this process held when it forked the program.
    const rusage& Usage() const { return usage_; }

    // The program's peak resident memory in KiB, as the system showed it while Wait ran (its
    // high-water mark, read every few milliseconds).
    long PeakResidentKib() const { return peakResidentKib_; }

    // What the program wrote to its own standard error (with separateStandardError), read so far.
    const std::string& StandardError();

    // Sends `signal` to the program, as a user closing the window or a service manager would.
    void Signal(int signal);

  private:
    void read_standard_error(std::chrono::milliseconds timeout);
    void read_peak_resident();

    PtyMaster console_;
    pid_t pid_ = -1;
    int standardError_ = -1;
    std::string errorOutput_;
    std::optional<int> status_;
    rusage usage_{};
    long peakResidentKib_ = 0;
};

// Whether `text` (what a program wrote) holds `part`.
inline bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Waits until the program asks for the database password with the console's echo off, so that
// what is typed next is the hidden answer. False when it never does.
inline bool WaitForPasswordPrompt(PtyProcess& program) {
    return program.Console().WaitFor("Enter the Database password:") &&
           program.Console().WaitForEchoOff();
}

}  // namespace tarnwick::testing
