#include "model/time/great_britain_clock.hpp"

#include "platform/tz/local_zone.hpp"

namespace tarnwick {

using namespace std::chrono;

std::chrono::seconds GreatBritainOffset(std::chrono::sys_seconds utc) {
    return seconds{ReadLocalZone(utc).offset_seconds};
}

std::chrono::local_seconds GreatBritainClock(std::chrono::sys_seconds utc) {
    return local_seconds{utc.time_since_epoch() + GreatBritainOffset(utc)};
}

std::chrono::sys_seconds GreatBritainMidnight(std::chrono::sys_days day) {
    // The offset in force at midnight is not known until the instant is: take the offset at
    // the reading as if it were UTC, then correct once. The clocks never change at midnight.
    const sys_seconds reading{day};
    const sys_seconds guess = reading - GreatBritainOffset(reading);
    return reading - GreatBritainOffset(guess);
}

}  // namespace tarnwick
