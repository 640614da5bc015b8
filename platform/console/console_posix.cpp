#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <optional>

#include "platform/console/console.hpp"

namespace tarnwick::console {

namespace {

int Fd(ConsoleHandle handle) {
    return static_cast<int>(handle);
}

// The system's text for errno, in the lower-case style of this program's other error texts.
Error SystemError(int number) {
    std::string text = std::strerror(number);
    if (!text.empty()) {
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    }
    return Error(std::move(text));
}

Result<termios> CurrentMode(int fd) {
    termios mode{};
    if (tcgetattr(fd, &mode) != 0) {
        return SystemError(errno);
    }
    return mode;
}

Status SetMode(int fd, const termios& mode) {
    if (tcsetattr(fd, TCSANOW, &mode) != 0) {
        return SystemError(errno);
    }
    return kOk;
}

// While the console is in a changed mode, the mode from before is kept here, where a signal
// handler and an exit handler can reach it. Changes may nest; the outermost one's mode is kept.
namespace saved_mode {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT};
volatile sig_atomic_t fd = -1;
termios mode{};
struct sigaction previous[std::size(kSignals)];
int depth = 0;

std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}

void RestoreSaved() {
    const int saved_fd = fd;
    if (saved_fd >= 0) {
        tcsetattr(saved_fd, TCSANOW, &mode);
    }
}

// Gives the console its mode back, then lets the signal do what it would have done.
void RestoreAndResend(int signal) {
    RestoreSaved();
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        if (kSignals[i] == signal) {
            sigaction(signal, &previous[i], nullptr);
        }
    }
    raise(signal);
}

// Keeps `saved_mode` of the console `console_fd` as the mode to restore while it lives.
class Guard {
  public:
    Guard(int console_fd, const termios& saved_mode) {
        static std::once_flag at_exit;
        std::call_once(at_exit, [] { std::atexit(RestoreSaved); });
        std::lock_guard guard(Lock());
        if (depth++ > 0) {
            return;
        }
        mode = saved_mode;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        fd = console_fd;
        struct sigaction action {};
        action.sa_handler = RestoreAndResend;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(kSignals); ++i) {
            sigaction(kSignals[i], &action, &previous[i]);
        }
    }
    ~Guard() {
        std::lock_guard guard(Lock());
        if (--depth > 0) {
            return;
        }
        for (std::size_t i = 0; i < std::size(kSignals); ++i) {
            sigaction(kSignals[i], &previous[i], nullptr);
        }
        fd = -1;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
};

}  // namespace saved_mode

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kBackspace = '\b';
constexpr char kDelete = 0x7f;
constexpr char kCtrlD = 0x04;

Result<std::string> ReadHiddenBytes(int fd) {
    std::string line;
    for (;;) {
        char byte = 0;
        ssize_t count = read(fd, &byte, 1);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return SystemError(errno);
        }
        // Line input is off, so Ctrl-D arrives as a byte; it ends input as it does on a line.
        if (count == 0 || byte == kCtrlD) {
            if (line.empty()) {
                return EndOfInput();
            }
            return line;
        }
        switch (byte) {
            case kCarriageReturn:
            case kLineFeed:
                return line;
            case kBackspace:
            case kDelete:
                if (!line.empty()) {
                    line.pop_back();
                }
                break;
            default:
                line += byte;
        }
    }
}

}  // namespace

ConsoleHandle StandardInput() {
    return STDIN_FILENO;
}

ConsoleHandle StandardOutput() {
    return STDOUT_FILENO;
}

Status CheckConsole(ConsoleHandle handle) {
    return CurrentMode(Fd(handle)).status();
}

struct RawMode::State {
    int fd = -1;
    termios previous{};
    std::optional<saved_mode::Guard> guard;
};

RawMode::RawMode(std::unique_ptr<State> state) : state_(std::move(state)) {}

RawMode::RawMode(RawMode&& other) noexcept = default;

RawMode::~RawMode() {
    (void)Restore();
}

Status RawMode::Restore() {
    if (!state_) {
        return kOk;
    }
    Status restored = SetMode(state_->fd, state_->previous);
    state_.reset();
    return restored;
}

Result<RawMode> MakeRaw(ConsoleHandle handle) {
    const int fd = Fd(handle);
    Result<termios> previous = CurrentMode(fd);
    if (!previous) {
        return previous.error();
    }
    termios raw = *previous;
    raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~OPOST;
    raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    auto state = std::make_unique<RawMode::State>();
    state->fd = fd;
    state->previous = *previous;
    state->guard.emplace(fd, *previous);
    if (Status set = SetMode(fd, raw); !set) {
        return set.error();
    }
    return RawMode(std::move(state));
}

Result<std::string> ReadHiddenLine(ConsoleHandle handle) {
    int fd = Fd(handle);
    Result<termios> previous = CurrentMode(fd);
    if (!previous) {
        return previous.error();
    }
    termios hidden = *previous;
    hidden.c_lflag &= ~(ECHO | ECHONL | ICANON);
    hidden.c_lflag |= ISIG;
    // The Enter key must arrive as the carriage return that ends the line.
    hidden.c_iflag &= ~(ICRNL | INLCR | IGNCR);
    hidden.c_cc[VMIN] = 1;
    hidden.c_cc[VTIME] = 0;

    saved_mode::Guard guard(fd, *previous);
    // Whatever was typed before the prompt (a line meant for an earlier question, keys pressed
    // while a run was going) is thrown away, as psql does, so that it never joins the password.
    if (tcsetattr(fd, TCSAFLUSH, &hidden) != 0) {
        return SystemError(errno);
    }
    Result<std::string> line = ReadHiddenBytes(fd);
    (void)SetMode(fd, *previous);
    return line;
}

Result<std::size_t> ReadBytes(ConsoleHandle handle, std::span<char> buffer) {
    for (;;) {
        ssize_t count = read(Fd(handle), buffer.data(), buffer.size());
        if (count >= 0) {
            return static_cast<std::size_t>(count);
        }
        if (errno != EINTR) {
            return SystemError(errno);
        }
    }
}

Result<std::size_t> WriteBytes(ConsoleHandle handle, std::string_view bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t count = write(Fd(handle), bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return SystemError(errno);
        }
        written += static_cast<std::size_t>(count);
    }
    return written;
}

}  // namespace tarnwick::console
