/*
 * Escapes text byte by byte, and cuts it by characters before escaping, so the cut cannot land
 * inside an escape.
 */
#include "platform/console_text.hpp"

#include <fmt/format.h>

#include <iterator>

namespace tarnwick {

std::string EscapedForConsole(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative and pass the test for control
        // characters below.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            shown += "\\\\";
        } else if (c == '\n') {
            shown += "\\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            fmt::format_to(std::back_inserter(shown), "\\x{:02x}", byte);
        } else {
            shown += c;
        }
    }
    return shown;
}

std::string ShortenedForConsole(std::string_view text, std::size_t characters) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool starts_character = (static_cast<unsigned char>(text[i]) & 0xc0) != 0x80;
        // With `characters` 3, the fourth starting byte finds `seen` at 3 and cuts there; exactly
        // three characters get no dots.
        if (starts_character && seen++ == characters) {
            return EscapedForConsole(text.substr(0, i)) + "...";
        }
    }
    return EscapedForConsole(text);
}

}  // namespace tarnwick
