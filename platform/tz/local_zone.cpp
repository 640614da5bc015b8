/*
 * Loads the zone's rules once, on first use, and answers every later question from that one
 * object.
 */
#include "platform/tz/local_zone.hpp"

#include <fstream>
#include <iterator>
#include <string>

namespace tarnwick {
namespace {

constexpr const char* kZoneFile = "/usr/share/zoneinfo/Europe/London";
// October names no hour, which in a POSIX rule means 02:00 local time, here 01:00 UTC.
constexpr std::string_view kRuleSince1996 = "GMT0BST,M3.5.0/1,M10.5.0";

ZoneRules LoadLocalZone() {
    // A file that can't be opened reads as no bytes, so it needs no check of its own.
    std::ifstream file(kZoneFile, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (Result<ZoneRules> zone = ZoneRules::FromTzif(bytes)) {
        return std::move(zone).value();
    }
    return std::move(ZoneRules::FromPosixRule(kRuleSince1996)).value();
}

}  // namespace

const ZoneRules& LocalZone() {
    static const ZoneRules zone = LoadLocalZone();
    return zone;
}

ZoneReading ReadLocalZone(std::chrono::sys_seconds instant) {
    return LocalZone().At(instant);
}

std::optional<int> LocalOffsetOfAbbreviation(std::string_view abbreviation,
                                             std::chrono::sys_seconds clock_as_utc) {
    const std::vector<ZoneReading>& uses = LocalZone().Uses();
    for (const ZoneReading& use : uses) {
        if (use.abbreviation != abbreviation) {
            continue;
        }
        // Each candidate offset is tried out: noon BST on 1 July less 3600 seconds is 11:00 UTC,
        // where the zone does read BST.
        ZoneReading then = ReadLocalZone(clock_as_utc - std::chrono::seconds{use.offset_seconds});
        if (then.abbreviation == abbreviation) {
            return then.offset_seconds;
        }
    }
    // No use fits the reading, as with BST in January, so the first one listed decides.
    for (const ZoneReading& use : uses) {
        if (use.abbreviation == abbreviation) {
            return use.offset_seconds;
        }
    }
    return std::nullopt;
}

}  // namespace tarnwick
