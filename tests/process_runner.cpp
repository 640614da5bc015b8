/*
 * Runs one child process over three pipes and returns what it printed and how it ended. After the
 * fork the child turns the pipe ends into its standard streams and execs, while the parent writes
 * the whole input, drains both outputs with poll, and then polls for the exit status under the
 * same deadline. The parent must drop its copies of the child's pipe ends before it reads, because
 * a pipe reports end of file only once every write end is closed.
 */
#include "tests/process_runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tests/argument_vector.hpp"

namespace tarnwick::testing {
namespace {

using Clock = std::chrono::steady_clock;

struct Pipe {
    int read = -1;
    int write = -1;
};

// Both ends close on exec, so the program keeps only the copies that dup2 places on its standard
// streams, as those do not inherit the flag.
Pipe MakePipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("creating a pipe: ") + std::strerror(errno));
    }
    return {ends[0], ends[1]};
}

// The -1 left behind makes a second call harmless and tells the read loop that this stream is
// finished.
void CloseIfOpen(int& fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

}  // namespace

ProcessOutcome RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& input, std::chrono::milliseconds timeout,
                          const std::optional<std::vector<std::string>>& environment) {
    ArgumentVector argv(program, arguments);
    // envp points into these strings, so they have to stay alive and unchanged until execve.
    std::vector<std::string> entries = environment.value_or(std::vector<std::string>{});
    std::vector<char*> envp;
    for (std::string& entry : entries) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    Pipe in = MakePipe();
    Pipe out = MakePipe();
    Pipe err = MakePipe();
    pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("starting " + program + ": " + std::strerror(errno));
    }
    if (pid == 0) {
        // As from a shell: the test ignores SIGPIPE (below, and cpp-httplib does), which a child
        // would otherwise keep through exec.
        signal(SIGPIPE, SIG_DFL);
        dup2(in.read, STDIN_FILENO);
        dup2(out.write, STDOUT_FILENO);
        dup2(err.write, STDERR_FILENO);
        if (environment) {
            execve(program.c_str(), argv.data(), envp.data());
        } else {
            execv(program.c_str(), argv.data());
        }
        // Reached only when exec failed. _exit skips the exit handlers and buffered output copied
        // from the test, and the caller sees status 127.
        _exit(127);
    }
    CloseIfOpen(in.read);
    CloseIfOpen(out.write);
    CloseIfOpen(err.write);

    // The input is small; a program that ends without reading it must not kill the test.
    signal(SIGPIPE, SIG_IGN);
    std::size_t written = 0;
    while (written < input.size()) {
        ssize_t count = write(in.write, input.data() + written, input.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // With SIGPIPE ignored, a program that no longer reads shows up here as EPIPE, and the
        // rest of the input is dropped.
        if (count < 0) {
            break;
        }
        written += static_cast<std::size_t>(count);
    }
    // Gives the program its end of input; one that reads to the end would otherwise never finish.
    CloseIfOpen(in.write);

    ProcessOutcome outcome;
    Clock::time_point deadline = Clock::now() + timeout;
    int* fds[] = {&out.read, &err.read};
    std::string* sinks[] = {&outcome.standard_output, &outcome.standard_error};
    while ((out.read >= 0 || err.read >= 0) && Clock::now() < deadline) {
        pollfd ready[2];
        for (int i = 0; i < 2; ++i) {
            // A finished stream is -1 here, which poll skips with revents set to 0.
            ready[i] = {*fds[i], POLLIN, 0};
        }
        int remaining = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        // The clamp matters because poll takes a negative timeout as no limit.
        if (poll(ready, 2, remaining > 0 ? remaining : 0) <= 0) {
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (*fds[i] < 0 || ready[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            ssize_t count = read(*fds[i], buffer, sizeof buffer);
            if (count > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(count));
            } else if (count == 0 || errno != EINTR) {
                CloseIfOpen(*fds[i]);
            }
        }
    }
    CloseIfOpen(out.read);
    CloseIfOpen(err.read);

    int wait_status = 0;
    for (;;) {
        pid_t done = waitpid(pid, &wait_status, WNOHANG);
        if (done == pid) {
            if (WIFEXITED(wait_status)) {
                outcome.status = WEXITSTATUS(wait_status);
            } else if (WIFSIGNALED(wait_status)) {
                outcome.status = 128 + WTERMSIG(wait_status);
            }
            return outcome;
        }
        if (Clock::now() >= deadline) {
            // The status stays empty, which marks a timeout, and the blocking waitpid then reaps
            // the killed child.
            kill(pid, SIGKILL);
            waitpid(pid, &wait_status, 0);
            return outcome;
        }
        usleep(5000);
    }
}

}  // namespace tarnwick::testing
