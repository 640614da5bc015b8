/*
 * Types raw key bytes into a pseudo-terminal and checks both the line that LineTerminal returns
 * and the bytes it writes to show it. The keys are typed before ReadLine() is called, so they are
 * already waiting when it starts. Most of the editing rules sit in one table of cases; the tests
 * after it cover the screen output, input typed ahead, end of input, wrapping and hidden input.
 */
#include "app/terminal/line_terminal.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/terminal_test_helpers.hpp"

namespace tarnwick {
namespace {

struct EditCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::string keys;
    std::string line;
};

class LineEditing : public ::testing::TestWithParam<EditCase> {};

TEST_P(LineEditing, KeysGiveTheLine) {
    TerminalOnPty console;
    console.pty.User().Type(GetParam().keys);
    Result<std::string> line = console.Bounded([&] { return console.terminal->ReadLine(); });
    ASSERT_TRUE(line.ok()) << line.error().text();
    EXPECT_EQ(*line, GetParam().line);
}

// Only a carriage return ends a line; a line feed is dropped. Editing happens at the cursor:
// "helo", left arrow, "l" inserts before the o and gives "hello". In "abcd" with two left arrows
// the cursor stands between b and c, so Ctrl-U leaves "cd" and Ctrl-K leaves "ab". Backspace
// removes a whole UTF-8 character, here the two bytes of an accented e. The literal in
// backspace_at_start is split because a hex escape would otherwise take the letter a as one more
// digit.
INSTANTIATE_TEST_SUITE_P(
    Keys, LineEditing,
    ::testing::Values(EditCase{"plain", "hello\r", "hello"}, EditCase{"empty", "\r", ""},
                      EditCase{"line_feed_ignored", "a\nb\r", "ab"},
                      EditCase{"backspace", "abc\x7f\r", "ab"},
                      EditCase{"control_h_backspace", "abc\x08\x08\r", "a"},
                      EditCase{"backspace_at_start",
                               "\x7f"
                               "a\r",
                               "a"},
                      EditCase{"left_arrow_then_insert", "helo\x1b[Dl\r", "hello"},
                      EditCase{"left_right_arrows",
                               "ac\x1b[Db\x1b[C"
                               "d\r",
                               "abcd"},
                      EditCase{"application_mode_arrows",
                               "ac\x1bODb\x1bOC"
                               "d\r",
                               "abcd"},
                      EditCase{"ctrl_u_erases_to_start", "abc\x15xy\r", "xy"},
                      EditCase{"ctrl_u_keeps_text_after_cursor", "abcd\x1b[D\x1b[D\x15\r", "cd"},
                      EditCase{"ctrl_k_erases_to_end", "abcd\x1b[D\x1b[D\x0b\r", "ab"},
                      EditCase{"ctrl_w_erases_word", "one two\x17\r", "one "},
                      EditCase{"ctrl_a_home", "ab\x01X\r", "Xab"},
                      EditCase{"ctrl_e_end", "ab\x01\x05X\r", "abX"},
                      EditCase{"home_and_delete", "ab\x1b[H\x1b[3~\r", "b"},
                      EditCase{"ctrl_d_deletes_on_a_line_with_text", "ab\x01\x04\r", "b"},
                      EditCase{"tabs_kept", "\ty\t\r", "\ty\t"},
                      EditCase{"utf8_character_erased_whole", "a\xc3\xa9\x7f\r", "a"},
                      EditCase{"unknown_escape_ignored", "a\x1b[5~b\r", "ab"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineTerminal, ShowsThePromptEchoesAndEndsTheLineWithCarriageReturnLineFeed) {
    TerminalOnPty console;
    console.pty.User().Type("hi\r");
    Result<std::string> line = console.Bounded([&] { return console.terminal->ReadLine(); });
    ASSERT_TRUE(line.ok());
    // The prompt, the echoed keys and the line end are the whole output; the typed carriage return
    // shows as both characters.
    EXPECT_EQ(console.pty.User().Output(), ">hi\r\n");
}

TEST(LineTerminal, WritesEveryLineFeedAsCarriageReturnLineFeed) {
    TerminalOnPty console;
    Result<std::size_t> written = console.terminal->Write("one\ntwo\n");
    ASSERT_TRUE(written.ok());
    // Counts the bytes of the text given, 8, and not the 10 sent once each line feed has become
    // two characters.
    EXPECT_EQ(*written, 8u);
    // Waits for the end of the text, so that the exact comparison does not see half of it.
    ASSERT_TRUE(console.pty.User().WaitFor("two\r\n"));
    EXPECT_EQ(console.pty.User().Output(), "one\r\ntwo\r\n");
}

// Both lines are typed before the first read, so bytes fetched beyond the first carriage return
// must be kept for the next call.
TEST(LineTerminal, KeysTypedAheadServeTheNextLines) {
    TerminalOnPty console;
    console.pty.User().Type("first\rsecond\r");
    Result<std::string> first = console.Bounded([&] { return console.terminal->ReadLine(); });
    Result<std::string> second = console.Bounded([&] { return console.terminal->ReadLine(); });
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_EQ(*first, "first");
    EXPECT_EQ(*second, "second");
}

TEST(LineTerminal, CtrlCOrCtrlDOnAnEmptyLineEndInput) {
    // Ctrl-C ends input even after "partial", whereas Ctrl-D does so only on an empty line; in the
    // last case two backspaces empty it first.
    for (std::string keys : {"\x03", "partial\x03", "\x04", "ab\x7f\x7f\x04"}) {
        TerminalOnPty console;
        console.pty.User().Type(keys);
        Result<std::string> line = console.Bounded([&] { return console.terminal->ReadLine(); });
        ASSERT_FALSE(line.ok()) << keys;
        EXPECT_EQ(line.error().kind(), ErrorKind::end_of_input);
        EXPECT_EQ(line.error().text(), "EOF");
    }
}

TEST(LineTerminal, LongLinesWrapAtEightyColumnsAndStayEditable) {
    TerminalOnPty console;
    std::string long_text(100, 'x');
    // Prompt plus 79 characters fill the first row; erase everything across the wrap.
    console.pty.User().Type(long_text + "\x15" + "ok\r");
    Result<std::string> line = console.Bounded([&] { return console.terminal->ReadLine(); });
    ASSERT_TRUE(line.ok());
    EXPECT_EQ(*line, "ok");
    const std::string& screen = console.pty.User().Output();
    // The prompt and 79 characters make 80 columns, after which the terminal writes the line break
    // itself.
    EXPECT_NE(screen.find(">" + std::string(79, 'x') + "\r\n"), std::string::npos);
    EXPECT_NE(screen.find("\x1b[1A"), std::string::npos) << "the cursor goes back up a row";
}

TEST(LineTerminal, WithoutEchoShowsOnlyThePromptAndTheLineEnd) {
    testing::PtyPair pty;
    Result<console::RawMode> raw = console::MakeRaw(pty.Console());
    ASSERT_TRUE(raw.ok());
    // Built directly rather than through the helper, to choose the prompt and turn echo off.
    LineTerminal terminal(pty.Console(), {.prompt = "? ", .columns = 80, .echo = false});
    pty.User().Type("secret\r");
    Result<std::string> line = terminal.ReadLine();
    ASSERT_TRUE(line.ok());
    EXPECT_EQ(*line, "secret");
    // Nothing stands in for the hidden keys, so not even their number shows.
    EXPECT_EQ(pty.User().Output(), "? \r\n");
}

}  // namespace
}  // namespace tarnwick
