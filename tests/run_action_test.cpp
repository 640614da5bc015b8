// The `run` command on an interactive console: the built program runs on a pseudo-terminal, with
// the fake update service standing in for the maker's.

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "tests/pty_process.hpp"
#include "tests/support/fakes/fake_update_service.hpp"

namespace tarnwick::testing {
namespace {

// Only the service varies between tests; "BOD" is the accepted spelling and "bod" is used as an
// unknown one.
std::vector<std::string> RunOf(const std::string& service) {
    return {"run", "-k",         "KEY", "-s", service, "-f", "2021-03-01",
            "-t",  "2021-03-01", "-N",  "db", "-P",    "1"};
}

// The counterpart of raw mode: all three input flags and output processing must be on, so a
// console that got back only its echo does not pass.
bool InLineMode(const termios& mode) {
    return (mode.c_lflag & (ECHO | ICANON | ISIG)) == (ECHO | ICANON | ISIG) &&
           (mode.c_oflag & OPOST) != 0;
}

// googletest builds a new fixture for each test, so each starts with its own fake service and no
// requests from another test.
class RunOnConsole : public ::testing::Test {
  protected:
    // Starts the program and waits until it asks for the password with echo off.
    std::unique_ptr<PtyProcess> StartAtPasswordPrompt(const std::string& service) {
        // Standard error gets its own pipe, so that log lines cannot land in the middle of the
        // screen text the tests match.
        auto program = std::make_unique<PtyProcess>(TarnwickProgram(), RunOf(service),
                                                    PtyProcess::Options{true, {}});
        // Not ASSERT_TRUE, which returns without a value and so cannot be used in a function that
        // returns one. A failure is recorded and the test goes on.
        EXPECT_TRUE(program->Console().WaitFor("Enter the Database password:\r\n"))
            << program->Console().Output() << program->StandardError();
        // The prompt text alone is not enough: keys typed before echo is off would appear on the
        // screen and spoil the check for a hidden password.
        EXPECT_TRUE(program->Console().WaitForEchoOff());
        return program;
    }

    FakeUpdateService updates_;
};

TEST_F(RunOnConsole, PasswordIsReadWithoutEcho) {
    std::unique_ptr<PtyProcess> program = StartAtPasswordPrompt("BOD");
    program->Console().Type("hunter2\r");
    EXPECT_TRUE(program->Console().WaitFor("Database password received"));
    // Checks only that the program ended by itself within the time; its exit code is left open.
    EXPECT_TRUE(program->Wait().has_value());
    const std::string& screen = program->Console().Output();
    EXPECT_EQ(screen.find("hunter2"), std::string::npos) << screen;
    // The empty line between the two messages is where the password was typed: the line break
    // shows but the characters do not.
    EXPECT_NE(screen.find("Enter the Database password:\r\n\r\nDatabase password received\r\n"),
              std::string::npos)
        << screen;
    EXPECT_EQ(program->StandardError().find("Error running CLI App"), std::string::npos)
        << program->StandardError();
    // Compares the whole list, so a second request or a changed query fails the test as well.
    EXPECT_EQ(updates_.Requests(),
              std::vector<std::string>{"/product/versions/Tarnwick/view-latest/"
                                       "?architecture=amd64&operating_system=windows"});
}

TEST_F(RunOnConsole, UnknownServiceFailsOnlyAfterThePasswordPrompt) {
    std::unique_ptr<PtyProcess> program = StartAtPasswordPrompt("bod");
    // Takes only what the pipe holds at this moment. The prompt is already on the screen, so an
    // error reported before it would be seen here.
    EXPECT_EQ(program->StandardError(), "") << "no failure before the password is typed";
    program->Console().Type("pw\r");
    std::optional<int> status = program->Wait();
    EXPECT_EQ(status, 1);
    EXPECT_NE(program->Console().Output().find("Database password received"), std::string::npos);
    EXPECT_NE(
        program->StandardError().find("Error running CLI App: service 'bod' is not supported\n"),
        std::string::npos)
        << program->StandardError();
    // The mode can still be read after the program has ended, because the test keeps the master
    // side open.
    EXPECT_TRUE(program->Console().WaitForMode(InLineMode, std::chrono::seconds(1)))
        << "the console is left as it was found";
}

TEST_F(RunOnConsole, EndOfInputAtThePasswordPromptEndsTheRun) {
    std::unique_ptr<PtyProcess> program = StartAtPasswordPrompt("BOD");
    // Ctrl-D with nothing typed before it, which a console in line mode reports as end of input.
    program->Console().Type("\x04");
    EXPECT_EQ(program->Wait(), 1);
    EXPECT_NE(program->StandardError().find("Error running CLI App: EOF\n"), std::string::npos)
        << program->StandardError();
    EXPECT_EQ(program->Console().Output().find("Database password received"), std::string::npos);
    EXPECT_TRUE(program->Console().WaitForMode(InLineMode, std::chrono::seconds(1)));
}

TEST_F(RunOnConsole, CtrlCAtThePasswordPromptStopsTheProgramWithEchoBack) {
    std::unique_ptr<PtyProcess> program = StartAtPasswordPrompt("BOD");
    // The letters leave a half-typed password pending, so the interrupt arrives in the middle of
    // an answer.
    program->Console().Type("abc\x03");
    // SIGINT is 2, so this is 130. StatusOf gives the same number for a death by signal and for a
    // plain exit with code 130.
    EXPECT_EQ(program->Wait(), 128 + SIGINT);
    EXPECT_TRUE(program->Console().WaitForMode(InLineMode, std::chrono::seconds(1)))
        << "echo is given back before the interrupt ends the program";
}

// Runs up to the final ">", so a match means the whole question has been drawn and the program is
// about to read the answer.
const char* const kUpdateQuestion =
    "A new version 0.0.2 is available for download. Do you wish to download it? "
    "[Type in any of:  N, Y]\r\nN) No\r\nY) Yes\r\n>";

TEST_F(RunOnConsole, DeclinedUpdateOfferOnTheRawConsoleLeadsToThePasswordPrompt) {
    // Set before the program starts, so that its version check already finds the newer release.
    updates_.SetLatestVersion("0.0.2");
    PtyProcess program(TarnwickProgram(), RunOf("BOD"), PtyProcess::Options{true, {}});
    ASSERT_TRUE(program.Console().WaitFor(kUpdateQuestion))
        << program.Console().Output() << program.StandardError();
    // Before raw mode the terminal itself would echo the keys and translate "\r", and the exact
    // screen text checked below would differ.
    ASSERT_TRUE(program.Console().WaitForRawMode());
    // Two answers in one write. "maybe" is refused and the question comes again; " n " is taken as
    // No despite the blanks and the small letter.
    program.Console().Type("maybe\r n \r");
    ASSERT_TRUE(program.Console().WaitFor("Enter the Database password:\r\n"))
        << program.Console().Output() << program.StandardError();
    const std::string& screen = program.Console().Output();
    // Pins the whole exchange in order, with the second answer echoed as typed, blanks included.
    EXPECT_NE(screen.find(std::string(kUpdateQuestion) + "maybe\r\n" +
                          "Your answer is not among those provided. Try Again.\r\n" +
                          kUpdateQuestion + " n \r\n"),
              std::string::npos)
        << screen;
    ASSERT_TRUE(program.Console().WaitForEchoOff());
    program.Console().Type("pw\r");
    EXPECT_TRUE(program.Console().WaitFor("Database password received"));
    EXPECT_TRUE(program.Wait().has_value());
}

TEST_F(RunOnConsole, CtrlCAtTheUpdateQuestionEndsTheRunAndRestoresTheConsole) {
    updates_.SetLatestVersion("0.0.2");
    PtyProcess program(TarnwickProgram(), RunOf("BOD"), PtyProcess::Options{true, {}});
    ASSERT_TRUE(program.Console().WaitFor(kUpdateQuestion)) << program.StandardError();
    ASSERT_TRUE(program.Console().WaitForRawMode());
    program.Console().Type("\x03");
    // Ends with 1 here, not 130: raw mode turns off signals from keys, so Ctrl-C reaches the
    // program as an ordinary byte and it ends by its own error path.
    EXPECT_EQ(program.Wait(), 1);
    EXPECT_NE(program.StandardError().find("Error running CLI App: EOF\n"), std::string::npos)
        << program.StandardError();
    EXPECT_EQ(program.Console().Output().find("password"), std::string::npos);
    EXPECT_TRUE(program.Console().WaitForMode(InLineMode, std::chrono::seconds(1)));
}

TEST_F(RunOnConsole, AcceptedUpdateOfferDownloadsAndEndsWithTheInstructions) {
    // The download lands in the working directory, so the program runs in a folder of its own.
    const std::filesystem::path previous = std::filesystem::current_path();
    // The process number keeps test programs running at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tarnwick-offer-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    updates_.SetLatestVersion("0.0.2");
    updates_.SetDownloadBody("new executable");
    PtyProcess program(TarnwickProgram(), RunOf("BOD"), PtyProcess::Options{true, {}});
    // The child took over the working directory at the fork inside the constructor, so the test
    // can go back to its own at once.
    std::filesystem::current_path(previous);

    ASSERT_TRUE(program.Console().WaitFor(kUpdateQuestion)) << program.StandardError();
    ASSERT_TRUE(program.Console().WaitForRawMode());
    program.Console().Type("y\r");
    // Even a successful download ends with 1, as the instructions are delivered through the
    // program's error message.
    EXPECT_EQ(program.Wait(), 1);
    EXPECT_NE(program.Console().Output().find("Update Download started.\r\n"), std::string::npos)
        << program.Console().Output();
    // The leading blank is part of the match, so the message has to follow something else on its
    // line.
    EXPECT_NE(program.StandardError().find(
                  " Error running CLI App: Successfully downloaded version 0.0.2 to this folder.\n"
                  "- Delete 'tarnwick.exe'\n"
                  "- Rename 'tarnwick_v0.0.2.exe' to 'tarnwick.exe'\n"
                  "then run the app as usual\n"),
              std::string::npos)
        << program.StandardError();
    EXPECT_EQ(program.Console().Output().find("password"), std::string::npos);
    std::ifstream downloaded(folder / "tarnwick_v0.0.2.exe", std::ios::binary);
    std::stringstream content;
    content << downloaded.rdbuf();
    // Compares the complete file with the body the fake served, so a truncated or padded download
    // fails.
    EXPECT_EQ(content.str(), "new executable");
    std::filesystem::remove_all(folder);
}

// A folder of its own for one run of the program, removed afterwards.
class ScratchFolder {
  public:
    ScratchFolder()
        : path_(std::filesystem::temp_directory_path() /
                ("tarnwick-scratch-" + std::to_string(getpid()))) {
        // Clears what an earlier process with the same number may have left, so that Entries
        // starts out empty.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    // Also runs when an ASSERT leaves the test early, so a failed case does not leave its folder
    // behind.
    ~ScratchFolder() { std::filesystem::remove_all(path_); }

    const std::filesystem::path& path() const { return path_; }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        // Lists the top level only, by bare file name and in no particular order.
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

  private:
    std::filesystem::path path_;
};

// Starts the program in `folder`, where a download would land.
std::unique_ptr<PtyProcess> StartIn(const std::filesystem::path& folder) {
    const std::filesystem::path previous = std::filesystem::current_path();
    // The working directory belongs to the whole process, so it is changed just for the start,
    // during which the child inherits it.
    std::filesystem::current_path(folder);
    auto program = std::make_unique<PtyProcess>(TarnwickProgram(), RunOf("BOD"),
                                                PtyProcess::Options{true, {}});
    std::filesystem::current_path(previous);
    return program;
}

TEST_F(RunOnConsole, FailedDownloadEndsTheRunAndLeavesNothingBehind) {
    struct FailureCase {
        std::string name;
        FakeUpdateService::Reply download;
        std::string error;
    };
    // The second expected error stops just before the port number, so the match does not depend on
    // which port the fake listens on.
    const std::vector<FailureCase> cases = {
        {"404",
         {404, "", std::nullopt},
         " Error running CLI App: 0.0.2 update download failed with status code 404\n"},
        {"body cut short",
         {200, std::string(200000, 'x'), 50000},
         " Error running CLI App: Get \"http://127.0.0.1:"},
    };
    updates_.SetLatestVersion("0.0.2");
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the program, so it is destroyed after it: the program is gone before its
        // folder is removed.
        ScratchFolder folder;
        updates_.SetDownloadReply(c.download);
        std::unique_ptr<PtyProcess> program = StartIn(folder.path());
        ASSERT_TRUE(program->Console().WaitFor(kUpdateQuestion)) << program->StandardError();
        ASSERT_TRUE(program->Console().WaitForRawMode());
        program->Console().Type("y\r");
        EXPECT_EQ(program->Wait(), 1);
        EXPECT_NE(program->StandardError().find(c.error), std::string::npos)
            << program->StandardError();
        // googletest evaluates the streamed message only when the check fails, so front() is never
        // called on an empty list.
        EXPECT_TRUE(folder.Entries().empty()) << folder.Entries().front();
    }
}

TEST_F(RunOnConsole, OversizedVersionAnswerEndsTheRunWithAShortError) {
    struct OversizeCase {
        std::string name;
        std::string reply;
        std::string error;
    };
    // Each case meets a different limit. The first reply has over 1048576 characters, far above
    // 65536. The second name has 6 + 57 + 2 = 65 characters, one above 64, while its reply of 76
    // bytes is well within the first limit.
    const std::vector<OversizeCase> cases = {
        {"1 MB version name", "{\"name\":\"1.0.0-" + std::string(1 << 20, 'x') + ".1\"}",
         "Error running CLI App: the latest version reply is refused: it is longer than 65536 "
         "bytes\n"},
        {"65 character version name", "{\"name\":\"1.0.0-" + std::string(57, 'x') + ".1\"}",
         "Error running CLI App: the latest version name is refused: it is 65 characters long, "
         "more than 64\n"},
    };
    for (const OversizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        updates_.SetVersionReply({200, c.reply, std::nullopt});
        PtyProcess program(TarnwickProgram(), RunOf("BOD"), PtyProcess::Options{true, {}});
        // No key is typed, so a program that stopped to ask anything would be killed at the
        // timeout and give no status.
        EXPECT_EQ(program.Wait(), 1);
        EXPECT_NE(program.StandardError().find(c.error), std::string::npos)
            << program.StandardError().substr(0, 300);
        // Shows that the error does not repeat the huge name, which would make it about a megabyte
        // long.
        EXPECT_LT(program.StandardError().size(), 300u);
        EXPECT_LT(program.Console().Output().size(), 300u) << "no question shows the name";
    }
}

// How a console is set before any program has changed it.
termios FreshConsoleMode() {
    // Opened with the same default settings as the console PtyProcess makes, so its mode serves as
    // the reference for a console no program has touched.
    PtyPair pty;
    termios mode{};
    tcgetattr(pty.Console(), &mode);
    return mode;
}

bool SameMode(const termios& a, const termios& b) {
    // Compares the four flag words only; control characters and line speeds are left out.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           a.c_cflag == b.c_cflag;
}

// Waits until the fake has received `count` requests.
bool WaitForRequests(const FakeUpdateService& updates, std::size_t count) {
    const auto give_up = std::chrono::steady_clock::now() + kConsoleWait;
    // Looks every 5 ms and accepts more requests than asked for; a program that never calls the
    // service ends the wait after kConsoleWait.
    while (updates.Requests().size() < count) {
        if (std::chrono::steady_clock::now() >= give_up) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The moments at which a user may end the program before the data run: the program is started
// against `updates` and brought to the moment.
struct Moment {
    std::string name;
    // Called before the program starts, because the fake has to have its answer ready for the
    // version check.
    std::function<void(FakeUpdateService&)> prepare;
    // Called once the program runs; false means the moment did not come in time, and the test then
    // stops.
    std::function<bool(PtyProcess&, FakeUpdateService&)> reach;
};

std::vector<Moment> MomentsBeforeTheRun() {
    return {
        {"password prompt", [](FakeUpdateService&) {},
         [](PtyProcess& program, FakeUpdateService&) {
             // Waits for the changed mode as well as the text, so that the signal finds a console
             // that really needs restoring.
             return program.Console().WaitFor("Enter the Database password:\r\n") &&
                    program.Console().WaitForEchoOff();
         }},
        {"update question", [](FakeUpdateService& updates) { updates.SetLatestVersion("0.0.2"); },
         [](PtyProcess& program, FakeUpdateService&) {
             return program.Console().WaitFor(kUpdateQuestion) &&
                    program.Console().WaitForRawMode();
         }},
        {"stalled version check", [](FakeUpdateService& updates) { updates.StallVersionQuery(); },
         [](PtyProcess& program, FakeUpdateService& updates) {
             // The console stays as it was while the program waits on the network.
             return WaitForRequests(updates, 1) &&
                    program.Console().WaitForMode(InLineMode, std::chrono::milliseconds(100));
         }},
    };
}

TEST(ProgramEnds, SignalBeforeTheRunLeavesTheConsoleAsItWas) {
    const termios fresh = FreshConsoleMode();
    for (const Moment& moment : MomentsBeforeTheRun()) {
        // Three moments with three signals make nine runs, each with a new fake and a new console
        // so that no mode or request carries over.
        for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
            SCOPED_TRACE(moment.name + ", signal " + std::to_string(signal));
            FakeUpdateService updates;
            moment.prepare(updates);
            PtyProcess program(TarnwickProgram(), RunOf("BOD"), PtyProcess::Options{true, {}});
            ASSERT_TRUE(moment.reach(program, updates))
                << program.Console().Output() << program.StandardError();
            program.Signal(signal);
            // SIGHUP gives 129, SIGINT 130 and SIGTERM 143. Wait also drains the output, so the
            // mode read next is what the program left for good.
            EXPECT_EQ(program.Wait(), 128 + signal) << program.StandardError();
            termios after{};
            // Read once without waiting: the program has been reaped, so a wrong mode could no
            // longer correct itself.
            ASSERT_EQ(tcgetattr(program.Console().fd(), &after), 0);
            EXPECT_TRUE(SameMode(after, fresh));
        }
    }
}

TEST(ProgramEnds, CtrlCDuringAStalledVersionCheckEndsTheRunAtOnce) {
    FakeUpdateService updates;
    updates.StallVersionQuery();
    PtyProcess program(TarnwickProgram(), RunOf("BOD"), PtyProcess::Options{true, {}});
    // Makes sure the program is already held up by the network; an earlier Ctrl-C would only test
    // its start.
    ASSERT_TRUE(WaitForRequests(updates, 1)) << program.StandardError();
    // The console is still in line mode here, so the terminal turns this byte into SIGINT, unlike
    // at the update question.
    program.Console().Type("\x03");
    // The HTTP client would wait a minute for the stalled answer.
    EXPECT_EQ(program.Wait(std::chrono::seconds(5)), 128 + SIGINT) << program.StandardError();
    // The interrupt has to end the run, not merely break off the version check and go on to the
    // prompt.
    EXPECT_EQ(program.Console().Output().find("password"), std::string::npos);
}

}  // namespace
}  // namespace tarnwick::testing
