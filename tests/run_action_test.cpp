// The `run` command on an interactive console: the built program runs on a pseudo-terminal, with
// the fake update service standing in for the maker's.

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/fake_update_service.hpp"
#include "tests/pty_process.hpp"

namespace tarnwick::testing {
namespace {

std::vector<std::string> RunOf(const std::string& service) {
    return {"run", "-k",         "KEY", "-s", service, "-f", "2021-03-01",
            "-t",  "2021-03-01", "-N",  "db", "-P",    "1"};
}

bool InLineMode(const termios& mode) {
    return (mode.c_lflag & (ECHO | ICANON | ISIG)) == (ECHO | ICANON | ISIG) &&
           (mode.c_oflag & OPOST) != 0;
}

class RunOnConsole : public ::testing::Test {
  protected:
    // Starts the program and waits until it asks for the password with echo off.
    std::unique_ptr<PtyProcess> StartAtPasswordPrompt(const std::string& service) {
        auto program = std::make_unique<PtyProcess>(TarnwickProgram(), RunOf(service),
                                                    PtyProcess::Options{true, {}});
        EXPECT_TRUE(program->Console().WaitFor("Enter the Database password:\r\n"))
            << program->Console().Output() << program->StandardError();
        EXPECT_TRUE(program->Console().WaitForEchoOff());
        return program;
    }

    FakeUpdateService updates_;
};

TEST_F(RunOnConsole, PasswordIsReadWithoutEcho) {
    std::unique_ptr<PtyProcess> program = StartAtPasswordPrompt("BOD");
    program->Console().Type("hunter2\r");
    EXPECT_TRUE(program->Console().WaitFor("Database password received"));
    EXPECT_TRUE(program->Wait().has_value());
    const std::string& screen = program->Console().Output();
    EXPECT_EQ(screen.find("hunter2"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Enter the Database password:\r\n\r\nDatabase password received\r\n"),
              std::string::npos)
        << screen;
    EXPECT_EQ(program->StandardError().find("Error running CLI App"), std::string::npos)
        << program->StandardError();
    EXPECT_EQ(updates_.Requests(),
              std::vector<std::string>{"/product/versions/Tarnwick/view-latest/"
                                       "?architecture=amd64&operating_system=windows"});
}

TEST_F(RunOnConsole, UnknownServiceFailsOnlyAfterThePasswordPrompt) {
    std::unique_ptr<PtyProcess> program = StartAtPasswordPrompt("bod");
    EXPECT_EQ(program->StandardError(), "") << "no failure before the password is typed";
    program->Console().Type("pw\r");
    std::optional<int> status = program->Wait();
    EXPECT_EQ(status, 1);
    EXPECT_NE(program->Console().Output().find("Database password received"), std::string::npos);
    EXPECT_NE(
        program->StandardError().find("Error running CLI App: service 'bod' is not supported\n"),
        std::string::npos)
        << program->StandardError();
    EXPECT_TRUE(program->Console().WaitForMode(InLineMode, std::chrono::seconds(1)))
        << "the console is left as it was found";
}

TEST_F(RunOnConsole, EndOfInputAtThePasswordPromptEndsTheRun) {
    std::unique_ptr<PtyProcess> program = StartAtPasswordPrompt("BOD");
    program->Console().Type("\x04");
    EXPECT_EQ(program->Wait(), 1);
    EXPECT_NE(program->StandardError().find("Error running CLI App: EOF\n"), std::string::npos)
        << program->StandardError();
    EXPECT_EQ(program->Console().Output().find("Database password received"), std::string::npos);
    EXPECT_TRUE(program->Console().WaitForMode(InLineMode, std::chrono::seconds(1)));
}

TEST_F(RunOnConsole, CtrlCAtThePasswordPromptStopsTheProgramWithEchoBack) {
    std::unique_ptr<PtyProcess> program = StartAtPasswordPrompt("BOD");
    program->Console().Type("abc\x03");
    EXPECT_EQ(program->Wait(), 128 + SIGINT);
    EXPECT_TRUE(program->Console().WaitForMode(InLineMode, std::chrono::seconds(1)))
        << "echo is given back before the interrupt ends the program";
}

const char* const kUpdateQuestion =
    "A new version 0.0.2 is available for download. Do you wish to download it? "
    "[Type in any of:  N, Y]\r\nN) No\r\nY) Yes\r\n>";

TEST_F(RunOnConsole, DeclinedUpdateOfferOnTheRawConsoleLeadsToThePasswordPrompt) {
    updates_.SetLatestVersion("0.0.2");
    PtyProcess program(TarnwickProgram(), RunOf("BOD"), PtyProcess::Options{true, {}});
    ASSERT_TRUE(program.Console().WaitFor(kUpdateQuestion))
        << program.Console().Output() << program.StandardError();
    ASSERT_TRUE(program.Console().WaitForRawMode());
    program.Console().Type("maybe\r n \r");
    ASSERT_TRUE(program.Console().WaitFor("Enter the Database password:\r\n"))
        << program.Console().Output() << program.StandardError();
    const std::string& screen = program.Console().Output();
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
    EXPECT_EQ(program.Wait(), 1);
    EXPECT_NE(program.StandardError().find("Error running CLI App: EOF\n"), std::string::npos)
        << program.StandardError();
    EXPECT_EQ(program.Console().Output().find("password"), std::string::npos);
    EXPECT_TRUE(program.Console().WaitForMode(InLineMode, std::chrono::seconds(1)));
}

TEST_F(RunOnConsole, AcceptedUpdateOfferDownloadsAndEndsWithTheInstructions) {
    // The download lands in the working directory, so the program runs in a folder of its own.
    const std::filesystem::path previous = std::filesystem::current_path();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tarnwick-offer-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    updates_.SetLatestVersion("0.0.2");
    updates_.SetDownloadBody("new executable");
    PtyProcess program(TarnwickProgram(), RunOf("BOD"), PtyProcess::Options{true, {}});
    std::filesystem::current_path(previous);

    ASSERT_TRUE(program.Console().WaitFor(kUpdateQuestion)) << program.StandardError();
    ASSERT_TRUE(program.Console().WaitForRawMode());
    program.Console().Type("y\r");
    EXPECT_EQ(program.Wait(), 1);
    EXPECT_NE(program.Console().Output().find("Update Download started.\r\n"), std::string::npos)
        << program.Console().Output();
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
    EXPECT_EQ(content.str(), "new executable");
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tarnwick::testing
