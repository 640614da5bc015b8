#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

// `text` between double quotes, as messages show a value the user gave: \" and \\, \n \t and
// the other short escapes, \xHH for other control bytes and for bytes that are not valid UTF-8,
// \u00HH for the control characters U+0080 to U+009F; other text as it is.
std::string QuoteForMessage(std::string_view text);

}  // namespace tarnwick
