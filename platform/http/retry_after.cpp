#include "platform/http/retry_after.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>

namespace tarnwick {
namespace {

constexpr std::int64_t kLargestDelaySeconds = 2147483647;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::chrono::seconds Clamped(std::int64_t seconds) {
    return std::chrono::seconds{std::clamp<std::int64_t>(seconds, 0, kLongestRetryAfter.count())};
}

// delay-seconds: one or more digits and nothing else.
std::optional<std::chrono::seconds> DelaySeconds(std::string_view text) {
    std::int64_t seconds = 0;
    for (const char c : text) {
        seconds = seconds * 10 + (c - '0');
        if (seconds > kLargestDelaySeconds) {
            return std::nullopt;
        }
    }
    return Clamped(seconds);
}

}  // namespace

std::optional<std::chrono::seconds> ParseRetryAfter(std::string_view value,
                                                    std::chrono::system_clock::time_point now) {
    if (value.empty()) {
        return std::nullopt;
    }
    if (std::all_of(value.begin(), value.end(), IsDigit)) {
        return DelaySeconds(value);
    }
    // Every HTTP-date starts with a day name: a letter. libcurl reads all three forms HTTP
    // allows (IMF-fixdate, RFC 850, asctime).
    if (!std::isalpha(static_cast<unsigned char>(value.front()))) {
        return std::nullopt;
    }
    const std::string text{value};
    const time_t date = curl_getdate(text.c_str(), nullptr);
    if (date == -1) {
        return std::nullopt;
    }
    // Whole seconds both: a date far ahead does not fit the clock's own finer count.
    return Clamped(static_cast<std::int64_t>(date) -
                   std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count());
}

}  // namespace tarnwick
