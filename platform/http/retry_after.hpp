#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace tarnwick {

// The longest wait a Retry-After is granted.
inline constexpr std::chrono::seconds kLongestRetryAfter{60};

// The wait that a Retry-After header value asks for, in either of its two forms: a number of
// seconds ("120") or an HTTP-date ("Wed, 16 Dec 2026 12:00:20 GMT", counted from `now`). The
// wait is kept between 0 and kLongestRetryAfter: a date already past asks for none. Anything
// else is no answer at all: junk, a negative number, a number of seconds beyond what a 31-bit
// count holds (the least range HTTP asks every reader of a seconds count to handle).
std::optional<std::chrono::seconds> ParseRetryAfter(std::string_view value,
                                                    std::chrono::system_clock::time_point now);

}  // namespace tarnwick
