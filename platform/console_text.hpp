#pragma once

// Text from outside the program (a server's answer) made safe to show on one console line.

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnwick {

// Control characters and backslashes written as escapes (\n, \r, \t, \\, \xHH), so that the text
// cannot move the cursor, clear the screen or end the line; other text as it is.
std::string EscapedForConsole(std::string_view text);

// At most `characters` UTF-8 characters of `text`, then "..." when it was longer; escaped as
// above.
std::string ShortenedForConsole(std::string_view text, std::size_t characters);

}  // namespace tarnwick
