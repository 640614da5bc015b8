#pragma once

// The row stamps' text form: an RFC 3339 date-time such as 2021-03-04T05:06:07.5+01:00.

#include <chrono>
#include <string_view>

#include "platform/error.hpp"

namespace tarnwick {

// Reads YYYY-MM-DD "T" hh:mm:ss, an optional fraction of a second (kept to the nanosecond), and
// "Z" or a +hh:mm / -hh:mm offset. "t" and "z" are taken as their capitals. Nothing else is
// accepted, before or after.
Result<std::chrono::system_clock::time_point> ParseRfc3339(std::string_view text);

}  // namespace tarnwick
