#pragma once

// The key/value connection string of PostgreSQL: writing values so they read back unchanged,
// and reading a string into its settings.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.hpp"

namespace tarnwick {

using ConnSettings = std::vector<std::pair<std::string, std::string>>;

// A value as written in a connection string: between single quotes, with inner quotes and
// backslashes escaped, when it is empty or holds a blank, a quote or a backslash; else as it is.
std::string QuoteConnValue(std::string_view value);

// Reads "key=value key='quoted value' ..." by libpq's rules.
Result<ConnSettings> ParseConnString(std::string_view text);

// The settings as libpq takes them: the port checked (1 to 65535), the TimeZone setting turned
// into a server option given at connection start, and the client encoding fixed to UTF8.
Result<ConnSettings> LibpqSettings(const ConnSettings& settings);

// The settings written back as a connection string, the password shown as xxxxx.
std::string RedactedConnString(const ConnSettings& settings);

}  // namespace tarnwick
