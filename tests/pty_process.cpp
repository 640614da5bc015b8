/*
 * Starts a program as the leader of its own session on a new pseudo-terminal and follows it to its
 * end. The constructor prepares arguments and environment, forks and execs; the parent keeps the
 * master side in console_ and, if asked for, the read end of a standard error pipe. Wait drains
 * both in turn, samples the peak memory and reaps the child once both are closed. An empty status_
 * with a positive pid_ means the child has not been reaped, and Signal and the destructor act only
 * in that state.
 */
#include "tests/pty_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/argument_vector.hpp"

namespace tarnwick::testing {
namespace {

using Clock = std::chrono::steady_clock;

std::runtime_error SystemFailure(const std::string& step) {
    return std::runtime_error(step + ": " + std::strerror(errno));
}

std::optional<int> StatusOf(int wait_status) {
    if (WIFEXITED(wait_status)) {
        return WEXITSTATUS(wait_status);
    }
    if (WIFSIGNALED(wait_status)) {
        return 128 + WTERMSIG(wait_status);
    }
    return std::nullopt;
}

// The test's environment with the given "NAME=value" entries in place of those of their names.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& changes) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        // The name keeps its "=", so a change "HOMEDIR=x" does not replace "HOME=/a": it does not
        // start with "HOME=".
        std::string_view name = text.substr(0, text.find('=') + 1);
        bool replaced = false;
        for (const std::string& change : changes) {
            replaced = replaced || change.starts_with(name);
        }
        if (!replaced) {
            entries.emplace_back(text);
        }
    }
    entries.insert(entries.end(), changes.begin(), changes.end());
    return entries;
}

}  // namespace

std::string TarnwickProgram() {
    return std::string(TARNWICK_BINARY_DIR) + "/tarnwick";
}

PtyProcess::PtyProcess(const std::string& program, const std::vector<std::string>& arguments,
                       Options options) {
    ArgumentVector argv(program, arguments);
    std::vector<std::string> environment = EnvironmentWith(options.environment);
    std::vector<char*> envp;
    // Built before the fork, since allocating memory in the child is not async-signal-safe.
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    int master = -1;
    int console = -1;
    winsize size{24, 80, 0, 0};
    if (openpty(&master, &console, nullptr, nullptr, &size) != 0) {
        throw SystemFailure("opening a pseudo-terminal");
    }
    // Keeps the program from inheriting the user's side of its own console.
    fcntl(master, F_SETFD, FD_CLOEXEC);
    console_ = PtyMaster(master);

    int error_pipe[2] = {-1, -1};
    if (options.separate_standard_error && pipe2(error_pipe, O_CLOEXEC) != 0) {
        close(console);
        throw SystemFailure("creating the standard error pipe");
    }

    pid_ = fork();
    if (pid_ < 0) {
        close(console);
        throw SystemFailure("starting " + program);
    }
    if (pid_ == 0) {
        // Only async-signal-safe calls between fork and exec. SIGPIPE as from a shell, not
        // ignored as in the test (cpp-httplib ignores it).
        signal(SIGPIPE, SIG_DFL);
        // A new session has no controlling terminal, which the next call needs in order to make
        // the console one. Only then does Ctrl-C typed on the master reach the program as SIGINT.
        setsid();
        ioctl(console, TIOCSCTTY, 0);
        dup2(console, STDIN_FILENO);
        dup2(console, STDOUT_FILENO);
        dup2(options.separate_standard_error ? error_pipe[1] : console, STDERR_FILENO);
        // If openpty returned 0, 1 or 2, the descriptor is itself one of the standard streams and
        // has to stay open.
        if (console > STDERR_FILENO) {
            close(console);
        }
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // While the parent held this copy the master would never report the console as closed, and
    // Wait would run until its timeout.
    close(console);
    if (options.separate_standard_error) {
        close(error_pipe[1]);
        standardError_ = error_pipe[0];
    }
}

PtyProcess::~PtyProcess() {
    if (!status_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        int wait_status = 0;
        waitpid(pid_, &wait_status, 0);
    }
    if (standardError_ >= 0) {
        close(standardError_);
    }
}

void PtyProcess::read_standard_error(std::chrono::milliseconds timeout) {
    if (standardError_ < 0) {
        return;
    }
    pollfd ready{standardError_, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) {
        return;
    }
    char buffer[4096];
    ssize_t count = read(standardError_, buffer, sizeof buffer);
    if (count > 0) {
        errorOutput_.append(buffer, static_cast<std::size_t>(count));
    } else if (count == 0 || errno != EINTR) {
        close(standardError_);
        standardError_ = -1;
    }
}

const std::string& PtyProcess::StandardError() {
    // Starting one above the size forces a first pass; the loop ends at the first read that adds
    // nothing.
    for (std::size_t before = errorOutput_.size() + 1; before != errorOutput_.size();) {
        before = errorOutput_.size();
        read_standard_error(std::chrono::milliseconds(0));
    }
    return errorOutput_;
}

void PtyProcess::Signal(int signal) {
    if (!status_ && pid_ > 0) {
        kill(pid_, signal);
    }
}

void PtyProcess::read_peak_resident() {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) {
            // Skips the six characters of "VmHWM:"; atol passes over the blanks and stops at the
            // unit. The maximum keeps the highest sample, and once the program has exited its
            // status no longer has this line, so the last value stays.
            peakResidentKib_ = std::max(peakResidentKib_, std::atol(line.c_str() + 6));
            return;
        }
    }
}

std::optional<int> PtyProcess::Wait(std::chrono::milliseconds timeout) {
    if (status_) {
        return status_;
    }
    Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        // Short slices let the loop come back to the standard error pipe. A program blocked on a
        // full pipe would otherwise never close its console.
        bool console_closed = console_.ReadToEnd(std::chrono::milliseconds(20));
        read_standard_error(std::chrono::milliseconds(0));
        read_peak_resident();
        int wait_status = 0;
        // Reaping waits until both outputs have ended, so nothing the program wrote is lost. wait4
        // also fills usage_ in the same call.
        if (console_closed && standardError_ < 0 &&
            wait4(pid_, &wait_status, WNOHANG, &usage_) == pid_) {
            status_ = StatusOf(wait_status);
            return status_;
        }
        if (Clock::now() >= deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &wait_status, 0);
            status_ = std::nullopt;
            // The child is reaped and its number may be reused, so neither the destructor nor
            // Signal may use it again.
            pid_ = -1;
            return std::nullopt;
        }
        // With both streams closed nothing above blocks any more, so this pause keeps the loop
        // from spinning until the child can be reaped.
        if (console_closed && standardError_ < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}

}  // namespace tarnwick::testing
