/*
 * Plays the user at a pseudo-terminal: keys are written to the master descriptor, and what comes
 * back is gathered in one growing string. Reading goes through read_some, which appends to output_
 * and sets closed_ when the console side is gone; the waiting methods call it in loops under a
 * deadline. Text read by one wait stays visible to later ones until ClearOutput drops it. PtyPair
 * opens both sides in one process, giving the master to a PtyMaster and closing the console side
 * itself.
 */
#include "tests/pty_master.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <utility>

namespace tarnwick::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Never negative, since poll would take a negative timeout as waiting without limit.
std::chrono::milliseconds Remaining(Clock::time_point deadline) {
    return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()),
                    std::chrono::milliseconds(0));
}

}  // namespace

// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
PtyMaster::PtyMaster(PtyMaster&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      closed_(other.closed_),
      output_(std::move(other.output_)) {}

PtyMaster& PtyMaster::operator=(PtyMaster&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
        closed_ = other.closed_;
        output_ = std::move(other.output_);
    }
    return *this;
}

PtyMaster::~PtyMaster() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

void PtyMaster::Type(std::string_view keys) {
    while (!keys.empty()) {
        ssize_t count = write(fd_, keys.data(), keys.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            throw std::runtime_error(std::string("typing into the pseudo-terminal: ") +
                                     std::strerror(errno));
        }
        keys.remove_prefix(static_cast<std::size_t>(count));
    }
}

// True means only that the console is still open: a timeout or an interrupted read gives true with
// nothing added, so callers check their own deadline or the output.
bool PtyMaster::read_some(std::chrono::milliseconds timeout) {
    if (closed_) {
        return false;
    }
    pollfd ready{fd_, POLLIN, 0};
    int polled = poll(&ready, 1, static_cast<int>(timeout.count()));
    if (polled <= 0) {
        return true;
    }
    char buffer[4096];
    ssize_t count = read(fd_, buffer, sizeof buffer);
    if (count > 0) {
        output_.append(buffer, static_cast<std::size_t>(count));
        return true;
    }
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
        return true;
    }
    // Linux answers EIO once every console-side descriptor is closed.
    closed_ = true;
    return false;
}

bool PtyMaster::WaitFor(std::string_view text, std::chrono::milliseconds timeout) {
    Clock::time_point deadline = Clock::now() + timeout;
    // The whole output is searched after each read, so text split over two reads is found, and
    // text that was already read matches at once.
    while (output_.find(text) == std::string::npos) {
        if (Clock::now() >= deadline || !read_some(Remaining(deadline))) {
            return output_.find(text) != std::string::npos;
        }
    }
    return true;
}

bool PtyMaster::WaitForMode(const std::function<bool(const termios&)>& accepts,
                            std::chrono::milliseconds timeout) {
    Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        termios mode{};
        if (tcgetattr(fd_, &mode) == 0 && accepts(mode)) {
            return true;
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        // Output that arrives during the wait is kept in output_, where a later WaitFor still
        // finds it.
        read_some(std::chrono::milliseconds(0));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool PtyMaster::WaitForEchoOff(std::chrono::milliseconds timeout) {
    return WaitForMode([](const termios& mode) { return (mode.c_lflag & ECHO) == 0; }, timeout);
}

bool PtyMaster::WaitForRawMode(std::chrono::milliseconds timeout) {
    return WaitForMode(
        [](const termios& mode) {
            // Raw means all four are off: echo, line editing, signals from keys such as Ctrl-C,
            // and output processing such as turning "\n" into "\r\n".
            return (mode.c_lflag & (ECHO | ICANON | ISIG)) == 0 && (mode.c_oflag & OPOST) == 0;
        },
        timeout);
}

const std::string& PtyMaster::Output() {
    while (!closed_) {
        pollfd ready{fd_, POLLIN, 0};
        // Polled here first because read_some gives true both for new data and for none, so its
        // result could not end this loop.
        if (poll(&ready, 1, 0) <= 0) {
            break;
        }
        read_some(std::chrono::milliseconds(0));
    }
    return output_;
}

void PtyMaster::ClearOutput() {
    // Takes in what is already waiting, which would otherwise turn up after the clear as if it
    // were new.
    Output();
    output_.clear();
}

bool PtyMaster::ReadToEnd(std::chrono::milliseconds timeout) {
    Clock::time_point deadline = Clock::now() + timeout;
    while (!closed_) {
        if (Clock::now() >= deadline) {
            return false;
        }
        read_some(Remaining(deadline));
    }
    return true;
}

PtyPair::PtyPair() {
    int master = -1;
    winsize size{24, 80, 0, 0};
    if (openpty(&master, &console_, nullptr, nullptr, &size) != 0) {
        throw std::runtime_error(std::string("opening a pseudo-terminal: ") + std::strerror(errno));
    }
    user_ = PtyMaster(master);
}

PtyPair::~PtyPair() {
    if (console_ >= 0) {
        close(console_);
    }
}

}  // namespace tarnwick::testing
