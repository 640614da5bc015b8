#pragma once

// Whether a time value was left unset, whatever zone it is shown in.

#include "model/time/instant.hpp"

namespace tarnwick {

// True for 0001-01-01 00:00:00 UTC exactly, the instant that means "not set".
inline bool IsZeroInstant(const Instant& instant) {
    return instant.seconds == kZeroInstantSeconds && instant.nanoseconds == 0;
}

}  // namespace tarnwick
