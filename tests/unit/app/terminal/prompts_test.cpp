/*
 * Checks the text of a multiple-choice question, the loop that repeats it until an answer matches
 * a key, and the password prompt. Questions are typed into and shown on a pseudo-terminal. The
 * password is read from one as well, but its statements go to standard output, which
 * CapturedStandardOutput diverts to a temporary file. That prompt blocks while it reads, so it
 * runs on a second thread while the test types.
 */
#include "app/terminal/prompts.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "tests/support/terminal_test_helpers.hpp"

namespace tarnwick {
namespace {

const ObjectivesMap kYesNo{{"Y", "Yes"}, {"N", "No"}};
const char* const kYesNoQuestion = "Go on? [Type in any of:  N, Y]\nN) No\nY) Yes\n";
// The same question as the terminal shows it: each line feed becomes a carriage return and line
// feed, and the input prompt follows.
const char* const kYesNoOnScreen = "Go on? [Type in any of:  N, Y]\r\nN) No\r\nY) Yes\r\n>";
const char* const kTryAgain = "Your answer is not among those provided. Try Again.\r\n";

TEST(ObjectivesQuestionText, ListsTheKeysInByteOrderWithTheirValues) {
    EXPECT_EQ(ObjectivesQuestionText("Go on?", kYesNo), kYesNoQuestion);
    // In byte order A comes before a, and a before b. Keys are shown in upper case, so A and a
    // both appear as A, each with its own value.
    EXPECT_EQ(ObjectivesQuestionText("Pick", {{"b", "Bee"}, {"A", "Ay"}, {"a", "ay"}}),
              "Pick [Type in any of:  A, A, B]\nA) Ay\nA) ay\nB) Bee\n");
}

TEST(ObjectivesQuestionText, OneKeyHasNoTrailingComma) {
    EXPECT_EQ(ObjectivesQuestionText("Keep it?", {{"K", "Keep"}}),
              "Keep it? [Type in any of:  K]\nK) Keep\n");
}

// The answer is trimmed of blanks and put in upper case before the lookup, so " y " finds Y and
// returns its value, Yes. The echo still shows the blanks as typed.
TEST(ObjectivesQuestion, BlankPaddedLowerCaseAnswerIsAccepted) {
    TerminalOnPty console;
    console.pty.User().Type(" y \r");
    Result<std::string> answer =
        console.Bounded([&] { return AskObjectivesQuestion(*console.terminal, "Go on?", kYesNo); });
    ASSERT_TRUE(answer.ok()) << answer.error().text();
    EXPECT_EQ(*answer, "Yes");
    EXPECT_EQ(console.pty.User().Output(), std::string(kYesNoOnScreen) + " y \r\n");
}

// Answers are matched with the keys and not the values: "yes" is refused although Yes is the value
// of Y.
TEST(ObjectivesQuestion, AnswerThatIsNoKeyAsksTheWholeQuestionAgain) {
    TerminalOnPty console;
    console.pty.User().Type("yes\rn\r");
    Result<std::string> answer =
        console.Bounded([&] { return AskObjectivesQuestion(*console.terminal, "Go on?", kYesNo); });
    ASSERT_TRUE(answer.ok()) << answer.error().text();
    EXPECT_EQ(*answer, "No");
    EXPECT_EQ(console.pty.User().Output(),
              std::string(kYesNoOnScreen) + "yes\r\n" + kTryAgain + kYesNoOnScreen + "n\r\n");
}

// Trimming takes off blanks only, so the answer with tabs matches no key and the second line, Y,
// is needed.
TEST(ObjectivesQuestion, TabAroundTheAnswerIsNotTrimmed) {
    TerminalOnPty console;
    console.pty.User().Type("\ty\t\rY\r");
    Result<std::string> answer =
        console.Bounded([&] { return AskObjectivesQuestion(*console.terminal, "Go on?", kYesNo); });
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(*answer, "Yes");
    EXPECT_NE(console.pty.User().Output().find(kTryAgain), std::string::npos);
}

// The answer is put in upper case but the key is not, so both "y" and "Y" are looked up as Y and
// miss the key y. Only the third answer, n, ends the question.
TEST(ObjectivesQuestion, KeyWithALowerCaseLetterCanNeverBeChosen) {
    TerminalOnPty console;
    console.pty.User().Type("y\rY\rn\r");
    Result<std::string> answer = console.Bounded([&] {
        return AskObjectivesQuestion(*console.terminal, "Go on?", {{"y", "Yes"}, {"N", "No"}});
    });
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(*answer, "No");
}

TEST(ObjectivesQuestion, EndOfInputIsTheError) {
    // In the second case "maybe" is refused first, so the end of input comes at the repeated
    // question.
    for (const char* keys : {"\x04", "maybe\r\x03"}) {
        TerminalOnPty console;
        console.pty.User().Type(keys);
        Result<std::string> answer = console.Bounded(
            [&] { return AskObjectivesQuestion(*console.terminal, "Go on?", kYesNo); });
        ASSERT_FALSE(answer.ok()) << keys;
        EXPECT_EQ(answer.error().kind(), ErrorKind::end_of_input);
        EXPECT_EQ(answer.error().text(), "EOF");
    }
}

TEST(ObjectivesQuestion, WriteErrorEndsTheQuestion) {
    // No file has descriptor -1, so writing the question already fails and no answer is read.
    LineTerminal closed(-1);
    Result<std::string> answer = AskObjectivesQuestion(closed, "Go on?", kYesNo);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().text(), "bad file descriptor");
}

// Standard output of this test program, captured into a temporary file while it lives.
class CapturedStandardOutput {
  public:
    CapturedStandardOutput() : saved_(dup(STDOUT_FILENO)), file_(std::tmpfile()) {
        // Text buffered earlier must reach the real standard output before the switch, or it would
        // end up in the file.
        std::fflush(stdout);
        dup2(fileno(file_), STDOUT_FILENO);
    }
    ~CapturedStandardOutput() {
        Finish();
        std::fclose(file_);
    }
    // Puts standard output back and returns everything captured. Only the first call restores it,
    // so the destructor can call this again after a test has done so.
    std::string Finish() {
        if (saved_ >= 0) {
            // Flushed before the switch back, so that text still in the buffer goes to the file
            // and not to the real output.
            std::fflush(stdout);
            dup2(saved_, STDOUT_FILENO);
            close(saved_);
            saved_ = -1;
        }
        std::string text;
        // Writing left the position at the end of the file, so reading has to start over.
        std::rewind(file_);
        // An int, because EOF must stay distinct from every byte value.
        for (int c; (c = std::fgetc(file_)) != EOF;) {
            text += static_cast<char>(c);
        }
        return text;
    }

  private:
    // A duplicate of the real standard output; -1 once it has been restored.
    int saved_;
    std::FILE* file_;
};

// The password is read from a pseudo-terminal.
class PasswordPrompt : public ::testing::Test {
  protected:
    // Runs one password prompt with the given keys, and puts what went to standard output in
    // shown.
    Status Prompt(std::string& password, std::string keys, std::string& shown) {
        CapturedStandardOutput output;
        auto prompted = std::async(std::launch::async, [&] {
            return PromptForPassword(password,
                                     "Enter the Database password:", "Database password received",
                                     [this] { return console::ReadHiddenLine(pty_.Console()); });
        });
        // Keys typed before echo is off would be echoed by the terminal and spoil the check that
        // nothing shows.
        EXPECT_TRUE(pty_.User().WaitForEchoOff());
        pty_.User().Type(keys);
        if (prompted.wait_for(testing::kConsoleWait) != std::future_status::ready) {
            ADD_FAILURE() << "the prompt still waits";
            // Ends the line for a prompt that is still reading, since get() below would otherwise
            // wait without limit.
            pty_.User().Type("\r");
        }
        Status status = prompted.get();
        // Taken after get(), so the closing statement has been printed by then.
        shown = output.Finish();
        return status;
    }

    testing::PtyPair pty_;
};

TEST_F(PasswordPrompt, StoresTheTypedPasswordBetweenTheTwoStatements) {
    std::string password = "old";
    std::string shown;
    // The backspace removes the second s and the next key types it again, which gives "pa ss" with
    // its inner blank kept.
    ASSERT_TRUE(Prompt(password, "pa ss\x7fs\r", shown).ok());
    EXPECT_EQ(password, "pa ss");
    EXPECT_EQ(shown, "Enter the Database password:\n\nDatabase password received\n");
    EXPECT_EQ(pty_.User().Output(), "");
}

// An empty line is a valid answer and replaces the old value, unlike the end of input.
TEST_F(PasswordPrompt, EmptyPasswordIsStoredAndTheFinalStatementStillShown) {
    std::string password = "old";
    std::string shown;
    ASSERT_TRUE(Prompt(password, "\r", shown).ok());
    EXPECT_EQ(password, "");
    EXPECT_EQ(shown, "Enter the Database password:\n\nDatabase password received\n");
}

TEST_F(PasswordPrompt, EndOfInputLeavesTheFieldUnchanged) {
    std::string password = "old";
    std::string shown;
    Status status = Prompt(password, "\x04", shown);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().kind(), ErrorKind::end_of_input);
    EXPECT_EQ(password, "old");
    // The closing statement is missing, as no password was received.
    EXPECT_EQ(shown, "Enter the Database password:\n");
}

}  // namespace
}  // namespace tarnwick
