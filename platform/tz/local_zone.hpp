#pragma once

// The program's local time zone: Europe/London on every machine, whatever zone the machine or
// its environment names. The data is Great Britain's, and the database session is in that zone.

#include <chrono>
#include <optional>
#include <string_view>

#include "platform/tz/zone_rules.hpp"

namespace tarnwick {

// Europe/London as the system's zone database (/usr/share/zoneinfo) describes it; without a
// readable database, the rule that has held since 1996 (GMT, and BST from the last Sunday of
// March to the last Sunday of October).
const ZoneRules& LocalZone();

// The local zone's offset east of UTC and its abbreviation at one instant.
ZoneReading ReadLocalZone(std::chrono::sys_seconds instant);

// The offset the local zone gives the abbreviation, or nothing when the zone never uses it.
// `clock_as_utc` is the parsed wall-clock reading taken as if it were UTC. Where the zone uses
// the abbreviation more than once, the use in effect at that reading wins.
std::optional<int> LocalOffsetOfAbbreviation(std::string_view abbreviation,
                                             std::chrono::sys_seconds clock_as_utc);

}  // namespace tarnwick
