// A Retry-After header value as the HTTP client reads it from a throttled answer. Whatever the
// text, the wait is either absent or between none and the longest one granted.

#include <cstdlib>

#include "fuzz/fuzz_input.hpp"
#include "platform/http/retry_after.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarnwick;
    // Wed, 16 Dec 2026 12:00:00 GMT.
    const std::chrono::system_clock::time_point now{std::chrono::seconds{1797422400}};
    const std::optional<std::chrono::seconds> wait = ParseRetryAfter(fuzz::AsText(data, size), now);
    if (wait && (*wait < std::chrono::seconds{0} || *wait > kLongestRetryAfter)) {
        std::abort();
    }
    return 0;
}
