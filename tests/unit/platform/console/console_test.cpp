#include "platform/console/console.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include <future>

#include "tests/pty_master.hpp"

namespace tarnwick::console {
namespace {

using testing::PtyPair;

termios ModeOf(int fd) {
    termios mode{};
    EXPECT_EQ(tcgetattr(fd, &mode), 0);
    return mode;
}

TEST(ConsoleRawMode, FailsWithTheSystemTextWhenStandardInputIsAPipe) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    Result<RawMode> raw = MakeRaw(ends[0]);
    Status check = CheckConsole(ends[0]);
    close(ends[0]);
    close(ends[1]);
    ASSERT_FALSE(raw.ok());
    EXPECT_EQ(raw.error().text(), "inappropriate ioctl for device");
    ASSERT_FALSE(check.ok());
    EXPECT_EQ(check.error().text(), "inappropriate ioctl for device");
}

TEST(ConsoleRawMode, TurnsOffLineInputEchoAndCtrlCAndRestoresThePreviousMode) {
    PtyPair pty;
    termios before = ModeOf(pty.Console());
    ASSERT_NE(before.c_lflag & ECHO, 0u);

    EXPECT_TRUE(CheckConsole(pty.Console()).ok());

    {
        Result<RawMode> raw = MakeRaw(pty.Console());
        ASSERT_TRUE(raw.ok()) << raw.error().text();
        termios in_raw = ModeOf(pty.Console());
        EXPECT_EQ(in_raw.c_lflag & (ECHO | ICANON | ISIG), 0u);
        EXPECT_EQ(in_raw.c_oflag & OPOST, 0u);

        ASSERT_TRUE(raw->Restore().ok());
        termios after = ModeOf(pty.Console());
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_EQ(after.c_oflag, before.c_oflag);
    }
    {
        Result<RawMode> raw = MakeRaw(pty.Console());
        ASSERT_TRUE(raw.ok());
    }
    EXPECT_EQ(ModeOf(pty.Console()).c_lflag, before.c_lflag) << "restored when it ends";
}

// Whatever ends the program while the console is raw, the mode from before comes back first.
TEST(ConsoleRawMode, EveryWayOutOfTheProgramRestoresTheMode) {
    struct WayOut {
        const char* name;
        int signal;  // 0: exit()
    };
    for (const WayOut& way :
         {WayOut{"SIGINT", SIGINT}, WayOut{"SIGTERM", SIGTERM}, WayOut{"SIGHUP", SIGHUP},
          WayOut{"SIGQUIT", SIGQUIT}, WayOut{"SIGABRT", SIGABRT}, WayOut{"exit", 0}}) {
        SCOPED_TRACE(way.name);
        PtyPair pty;
        termios before = ModeOf(pty.Console());
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlimit no_core_file{0, 0};
            setrlimit(RLIMIT_CORE, &no_core_file);
            Result<RawMode> raw = MakeRaw(pty.Console());
            if (!raw.ok()) {
                _exit(2);
            }
            if (way.signal == 0) {
                std::exit(5);
            }
            raise(way.signal);
            _exit(3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (way.signal == 0) {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 5);
        } else {
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), way.signal);
        }
        termios after = ModeOf(pty.Console());
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_EQ(after.c_oflag, before.c_oflag);
    }
}

TEST(ConsoleRawMode, KeystrokesArriveOneByOneWithoutEcho) {
    PtyPair pty;
    Result<RawMode> raw = MakeRaw(pty.Console());
    ASSERT_TRUE(raw.ok());
    pty.User().Type("a\x03");
    char buffer[8];
    std::size_t got = 0;
    while (got < 2) {
        Result<std::size_t> count = ReadBytes(pty.Console(), std::span(buffer + got, 8 - got));
        ASSERT_TRUE(count.ok());
        ASSERT_GT(*count, 0u);
        got += *count;
    }
    EXPECT_EQ(std::string(buffer, got), "a\x03");
    Result<std::size_t> written = WriteBytes(pty.Console(), "ok\n");
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(*written, 3u);
    ASSERT_TRUE(pty.User().WaitFor("ok\n"));
    EXPECT_EQ(pty.User().Output(), "ok\n");  // no echo of "a", no "\r" added to the line feed
}

struct HiddenReadCase {
    const char* name;
    const char* keys;
    const char* line;  // nullptr: end of input before any byte
};

class HiddenLineRead : public ::testing::TestWithParam<HiddenReadCase> {};

TEST_P(HiddenLineRead, ReadsWithoutEchoAndRestoresTheMode) {
    const HiddenReadCase& c = GetParam();
    PtyPair pty;
    termios before = ModeOf(pty.Console());
    std::future<Result<std::string>> read =
        std::async(std::launch::async, [&] { return ReadHiddenLine(pty.Console()); });
    ASSERT_TRUE(pty.User().WaitForEchoOff());
    termios hidden = ModeOf(pty.Console());
    EXPECT_EQ(hidden.c_lflag & ICANON, 0u);
    EXPECT_NE(hidden.c_lflag & ISIG, 0u) << "Ctrl-C must still be acted on";
    pty.User().Type(c.keys);
    ASSERT_EQ(read.wait_for(testing::kConsoleWait), std::future_status::ready);
    Result<std::string> line = read.get();
    if (c.line == nullptr) {
        ASSERT_FALSE(line.ok());
        EXPECT_EQ(line.error().kind(), ErrorKind::end_of_input);
        EXPECT_EQ(line.error().text(), "EOF");
    } else {
        ASSERT_TRUE(line.ok()) << line.error().text();
        EXPECT_EQ(*line, c.line);
    }
    EXPECT_EQ(pty.User().Output(), "") << "nothing typed is shown";
    termios after = ModeOf(pty.Console());
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, HiddenLineRead,
    ::testing::Values(HiddenReadCase{"plain", "s3cret pass\r", "s3cret pass"},
                      HiddenReadCase{"empty", "\r", ""},
                      HiddenReadCase{"ends_at_line_feed", "a\nb\n\r", "a"},
                      HiddenReadCase{"both_backspaces",
                                     "abc\x7f\x08"
                                     "d\r",
                                     "ad"},
                      HiddenReadCase{"backspace_at_start", "\x7f\x08pw\r", "pw"},
                      HiddenReadCase{"ends_at_carriage_return", "one\rtwo\r", "one"},
                      HiddenReadCase{"end_of_input_after_bytes", "pw\x04", "pw"},
                      HiddenReadCase{"end_of_input_first", "\x04", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A line typed before the prompt (echoed, so the console has taken it in) never joins the
// password typed at the prompt.
TEST(HiddenLineRead, DiscardsWhatWasTypedBeforeIt) {
    PtyPair pty;
    pty.User().Type("typed ahead\rand more");
    ASSERT_TRUE(pty.User().WaitFor("typed ahead\r\nand more"));
    std::future<Result<std::string>> read =
        std::async(std::launch::async, [&] { return ReadHiddenLine(pty.Console()); });
    ASSERT_TRUE(pty.User().WaitForEchoOff());
    pty.User().Type("s3cret\r");
    ASSERT_EQ(read.wait_for(testing::kConsoleWait), std::future_status::ready);
    Result<std::string> line = read.get();
    ASSERT_TRUE(line.ok()) << line.error().text();
    EXPECT_EQ(*line, "s3cret");
}

TEST(HiddenLineRead, FailsWhenTheHandleIsNoConsole) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    Result<std::string> line = ReadHiddenLine(ends[0]);
    close(ends[0]);
    close(ends[1]);
    ASSERT_FALSE(line.ok());
    EXPECT_EQ(line.error().text(), "inappropriate ioctl for device");
}

}  // namespace
}  // namespace tarnwick::console
