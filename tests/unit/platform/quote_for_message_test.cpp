/*
 * Runs one table of texts through QuoteForMessage and compares the whole quoted result, in the C
 * style unless a row asks for the JSON style.
 */
#include "platform/quote_for_message.hpp"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

TEST(QuoteForMessage, EscapesControlsQuotesAndBrokenUtf8) {
    struct Case {
        std::string text;
        std::string quoted;
        QuoteEscapes escapes = QuoteEscapes::c;
    };
    for (const Case& c : std::vector<Case>{
             {"", R"("")"},
             {"key, service", R"("key, service")"},
             {R"(say "hi")", R"("say \"hi\"")"},
             {R"(C:\dir)", R"("C:\\dir")"},
             {"a\tb\nc\rd", R"("a\tb\nc\rd")"},
             {std::string("\x01\x7f", 2), R"("\x01\x7f")"},
             {std::string("nul\0", 4), R"("nul\x00")"},
             {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
             {"bad\xff", R"("bad\xff")"},
             {"cut\xc3", R"("cut\xc3")"},
             {"\xc2\x85", R"("\u0085")"},
             // As a JSON string writes them: the errors of a record value.
             {R"(say "hi" C:\dir)", R"("say \"hi\" C:\\dir")", QuoteEscapes::json},
             {"a\bb\fc\nd\re\tf", R"("a\bb\fc\nd\re\tf")", QuoteEscapes::json},
             {std::string("\x01\a\v\x1b\0", 5), R"("\u0001\u0007\u000b\u001b\u0000")",
              QuoteEscapes::json},
             {"\x7f caf\xc3\xa9 bad\xff \xc2\x85", "\"\x7f caf\xc3\xa9 bad\xff \xc2\x85\"",
              QuoteEscapes::json},
         }) {
        EXPECT_EQ(QuoteForMessage(c.text, c.escapes), c.quoted);
    }
}

}  // namespace
}  // namespace tarnwick
