#pragma once

// The machine's local time zone, as the C library knows it.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// The local zone's offset east of UTC and its abbreviation at one instant.
struct LocalZoneReading {
    int offset_seconds = 0;
    std::string abbreviation;
};

LocalZoneReading ReadLocalZone(std::chrono::sys_seconds instant);

// The offset the local zone gives the abbreviation, or nothing when the zone never uses it.
// `clock_as_utc` is the parsed wall-clock reading taken as if it were UTC. Where the zone uses
// the abbreviation more than once, the use in effect at that reading wins.
std::optional<int> LocalOffsetOfAbbreviation(std::string_view abbreviation,
                                             std::chrono::sys_seconds clock_as_utc);

}  // namespace tarnwick
