#include "platform/console_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick {
namespace {

TEST(ConsoleText, EscapesEveryControlCharacter) {
    EXPECT_EQ(EscapedForConsole("BIO\x1b[2J\r\nGAS\t\\\x7f\x01"),
              "BIO\\x1b[2J\\r\\nGAS\\t\\\\\\x7f\\x01");
    EXPECT_EQ(EscapedForConsole("INTVKL"), "INTVKL");
}

TEST(ConsoleText, ShortensByCharactersNotBytes) {
    EXPECT_EQ(ShortenedForConsole("INTGRNL", 7), "INTGRNL");
    EXPECT_EQ(ShortenedForConsole("INTGRNLX", 7), "INTGRNL...");
    // Three two-byte characters: the cut never splits one.
    EXPECT_EQ(ShortenedForConsole("\xc3\xa9\xc3\xa9\xc3\xa9", 2), "\xc3\xa9\xc3\xa9...");
    // The limit counts characters before escaping.
    EXPECT_EQ(ShortenedForConsole(std::string(3, '\n'), 2), "\\n\\n...");
}

}  // namespace
}  // namespace tarnwick
