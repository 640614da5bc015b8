/*
 * Builds a quoted copy of a text in one pass from left to right, with the escapes of the chosen
 * style. In the C style a byte from 0x80 up is first measured as a UTF-8 sequence, which decides
 * whether it is copied whole, written as a control character or escaped as a single byte. In the
 * JSON style such bytes are copied unchecked.
 */
#include "platform/quote_for_message.hpp"

#include <fmt/format.h>

namespace tarnwick {
namespace {

// The length of the valid UTF-8 sequence at the start of `text`, or 0 when it is not one.
std::size_t ValidUtf8Length(std::string_view text) {
    // Plain char may be signed, and the range checks below need values from 0 to 255. The caller
    // must pass at least one byte, since the first is read before the size is looked at.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t code = 0;
    // 0xc0 and 0xc1 could only start overlong forms, 0x80 to 0xbf are continuation bytes, and
    // leads above 0xf4 would pass U+10FFFF.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        code = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        code = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six bits: e2 82 ac goes from 0x2 to 0x82 to 0x20ac.
        code = (code << 6) | (byte(i) & 0x3f);
    }
    // The lead byte alone doesn't rule these out: e0 80 80 is overlong, ed a0 80 gives the
    // surrogate 0xd800 and f4 90 80 80 gives 0x110000.
    bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    bool surrogate = code >= 0xd800 && code <= 0xdfff;
    if (overlong || surrogate || code > 0x10ffff) {
        return 0;
    }
    return length;
}

}  // namespace

std::string QuoteForMessage(std::string_view text, QuoteEscapes escapes) {
    const bool c = escapes == QuoteEscapes::c;
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '"';
    for (std::size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80 && c) {
            std::size_t length = ValidUtf8Length(text.substr(i));
            if (length == 2 && byte == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0) {
                // U+0080..U+009F are control characters.
                quoted += fmt::format("\\u{:04x}", static_cast<unsigned char>(text[i + 1]));
            } else if (length > 0) {
                quoted += text.substr(i, length);
            } else {
                quoted += fmt::format("\\x{:02x}", byte);
                // Only the one bad byte is consumed, so a valid sequence starting right after it
                // is still recognised.
                length = 1;
            }
            i += length;
            continue;
        }
        switch (byte) {
            case '"':
                quoted += "\\\"";
                break;
            case '\\':
                quoted += "\\\\";
                break;
            case '\a':
                quoted += c ? "\\a" : "\\u0007";
                break;
            case '\b':
                quoted += "\\b";
                break;
            case '\f':
                quoted += "\\f";
                break;
            case '\n':
                quoted += "\\n";
                break;
            case '\r':
                quoted += "\\r";
                break;
            case '\t':
                quoted += "\\t";
                break;
            case '\v':
                quoted += c ? "\\v" : "\\u000b";
                break;
            default:
                // 0x7f is escaped in the C style alone; in JSON it stands as it is.
                if (!c && byte < 0x20) {
                    quoted += fmt::format("\\u{:04x}", byte);
                } else if (c && (byte < 0x20 || byte == 0x7f)) {
                    quoted += fmt::format("\\x{:02x}", byte);
                } else {
                    quoted += static_cast<char>(byte);
                }
        }
        ++i;
    }
    quoted += '"';
    return quoted;
}

}  // namespace tarnwick
