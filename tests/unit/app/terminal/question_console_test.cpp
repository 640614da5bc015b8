/*
 * Checks that RawConsole puts a terminal in raw mode just for the length of an exchange, restores
 * it whether the exchange succeeds or fails, and refuses a descriptor that is no terminal. The
 * terminal modes are read before, during and after the exchange and compared.
 */
#include "app/terminal/question_console.hpp"

#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include "tests/pty_master.hpp"

namespace tarnwick {
namespace {

termios ModeOf(int fd) {
    // Zeroed, so that a failed query still returns a defined value.
    termios mode{};
    EXPECT_EQ(tcgetattr(fd, &mode), 0);
    return mode;
}

TEST(RawConsole, IsRawForTheExchangeAloneAndWritesThroughTheLineTerminal) {
    testing::PtyPair pty;
    const termios before = ModeOf(pty.Console());
    RawConsole console(pty.Console(), LineTerminal::Options{});
    termios during{};
    Status outcome = console.Exchange([&](CustomTerminal& terminal) -> Status {
        during = ModeOf(pty.Console());
        return terminal.Write("Go on?\n").status();
    });
    EXPECT_TRUE(outcome.ok()) << outcome.error().text();
    // With these flags off, keys arrive unechoed and one by one, and Ctrl-C is read as a byte
    // instead of raising a signal.
    EXPECT_EQ(during.c_lflag & (ECHO | ICANON | ISIG), 0u);
    const termios after = ModeOf(pty.Console());
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_TRUE(pty.User().WaitFor("Go on?\r\n"));
}

TEST(RawConsole, TheExchangesErrorComesBackAndTheModeWithIt) {
    testing::PtyPair pty;
    const termios before = ModeOf(pty.Console());
    RawConsole console(pty.Console(), LineTerminal::Options{});
    // The failing exchange must not skip the restoring of the mode.
    Status outcome = console.Exchange([](CustomTerminal&) -> Status { return Error("no"); });
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().text(), "no");
    EXPECT_EQ(ModeOf(pty.Console()).c_lflag, before.c_lflag);
}

TEST(RawConsole, NoConsoleFailsWithoutRunningTheExchange) {
    int ends[2];
    // A pipe has no terminal modes, so raw mode cannot be set and the exchange must not start.
    ASSERT_EQ(pipe(ends), 0);
    RawConsole console(ends[0], LineTerminal::Options{});
    bool ran = false;
    Status outcome = console.Exchange([&](CustomTerminal&) -> Status {
        ran = true;
        return kOk;
    });
    close(ends[0]);
    close(ends[1]);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().text(), "error setting up terminal: inappropriate ioctl for device");
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace tarnwick
