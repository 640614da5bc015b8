#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/console/console.hpp"

namespace tarnwick::console {

struct ConsoleMode::State {
    termios mode;
};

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

// While a hidden read runs, Ctrl-C and Ctrl-\ still end the program (the console acts on
// control keys); these handlers give the console its echo back before the signal takes effect.
namespace hidden_read_signals {

constexpr int kSignals[] = {SIGINT, SIGQUIT};
volatile sig_atomic_t fd = -1;
termios modeToRestore{};
struct sigaction previous[sizeof(kSignals) / sizeof(kSignals[0])];

void RestoreAndResend(int signal) {
    tcsetattr(fd, TCSANOW, &modeToRestore);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        if (kSignals[i] == signal) {
            sigaction(signal, &previous[i], nullptr);
        }
    }
    raise(signal);
}

class Guard {
  public:
    Guard(int consoleFd, const termios& mode) {
        fd = consoleFd;
        modeToRestore = mode;
        struct sigaction action {};
        action.sa_handler = RestoreAndResend;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(kSignals); ++i) {
            sigaction(kSignals[i], &action, &previous[i]);
        }
    }
    ~Guard() {
        for (std::size_t i = 0; i < std::size(kSignals); ++i) {
            sigaction(kSignals[i], &previous[i], nullptr);
        }
        fd = -1;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
};

}  // namespace hidden_read_signals

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kBackspace = '\b';
constexpr char kDelete = 0x7f;
constexpr char kCtrlD = 0x04;

Result<std::string> readHiddenBytes(int fd) {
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
                return line;
            case kLineFeed:
                break;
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

Result<ConsoleMode> MakeRaw(ConsoleHandle handle) {
    Result<termios> previous = CurrentMode(Fd(handle));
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
    if (Status set = SetMode(Fd(handle), raw)) {
        return *set;
    }
    return ConsoleMode(std::make_shared<const ConsoleMode::State>(ConsoleMode::State{*previous}));
}

Status Restore(ConsoleHandle handle, const ConsoleMode& mode) {
    if (mode.state() == nullptr) {
        return Error("no console mode to restore");
    }
    return SetMode(Fd(handle), mode.state()->mode);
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

    hidden_read_signals::Guard guard(fd, *previous);
    if (Status set = SetMode(fd, hidden)) {
        return *set;
    }
    Result<std::string> line = readHiddenBytes(fd);
    SetMode(fd, *previous);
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
