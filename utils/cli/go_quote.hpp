#pragma once

#include <string>
#include <string_view>

namespace tarnwick::cli {

// `text` between double quotes with the escapes of a Go string literal (the %q of the usage
// messages): \" and \\, \n \t and the other short escapes, \xHH for other control bytes and
// for bytes that are not valid UTF-8.
std::string GoQuote(std::string_view text);

}  // namespace tarnwick::cli
