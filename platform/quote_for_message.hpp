#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

// How a quoted text escapes what it cannot show as it is.
enum class QuoteEscapes {
    // \" and \\, \n \t and the other short escapes of C, \xHH for other control bytes and for
    // bytes that are not valid UTF-8, \u00HH for the control characters U+0080 to U+009F.
    c,
    // As a JSON string writes them: \" and \\, \b \f \n \r \t, \u00HH for other bytes below
    // 0x20; every other byte as it is. The errors of a record value read this way.
    json,
};

// `text` between double quotes, as messages show a value the user or a source gave; other text
// as it is.
std::string QuoteForMessage(std::string_view text, QuoteEscapes escapes = QuoteEscapes::c);

}  // namespace tarnwick
