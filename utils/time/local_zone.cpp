#include "utils/time/local_zone.hpp"

#include <ctime>
#include <vector>

namespace tarnwick {
namespace {

struct ZoneUse {
    std::string abbreviation;
    int offset_seconds;
};

// Every (abbreviation, offset) pair the local zone uses, in order of first use. The C library
// offers no list of them, so it is gathered once by reading the zone day by day over the years
// in which zone rules exist; the local zone does not change while the program runs.
std::vector<ZoneUse> GatherZoneUses() {
    using namespace std::chrono;
    constexpr sys_days kFirst{year{1800} / 1 / 1};
    constexpr sys_days kLast{year{2100} / 1 / 1};
    std::vector<ZoneUse> uses;
    LocalZoneReading previous;
    for (sys_days day = kFirst; day <= kLast; day += days{1}) {
        LocalZoneReading reading = ReadLocalZone(day);
        if (day != kFirst && reading.offset_seconds == previous.offset_seconds &&
            reading.abbreviation == previous.abbreviation) {
            continue;
        }
        bool known = false;
        for (const ZoneUse& use : uses) {
            known = known || (use.abbreviation == reading.abbreviation &&
                              use.offset_seconds == reading.offset_seconds);
        }
        if (!known) {
            uses.push_back(ZoneUse{reading.abbreviation, reading.offset_seconds});
        }
        previous = std::move(reading);
    }
    return uses;
}

const std::vector<ZoneUse>& ZoneUses() {
    static const std::vector<ZoneUse> uses = GatherZoneUses();
    return uses;
}

}  // namespace

LocalZoneReading ReadLocalZone(std::chrono::sys_seconds instant) {
    const std::time_t t = static_cast<std::time_t>(instant.time_since_epoch().count());
    std::tm fields{};
    if (localtime_r(&t, &fields) == nullptr) {
        return LocalZoneReading{0, "UTC"};
    }
    return LocalZoneReading{static_cast<int>(fields.tm_gmtoff),
                            fields.tm_zone != nullptr ? fields.tm_zone : ""};
}

std::optional<int> LocalOffsetOfAbbreviation(std::string_view abbreviation,
                                             std::chrono::sys_seconds clock_as_utc) {
    const std::vector<ZoneUse>& uses = ZoneUses();
    for (const ZoneUse& use : uses) {
        if (use.abbreviation != abbreviation) {
            continue;
        }
        LocalZoneReading then =
            ReadLocalZone(clock_as_utc - std::chrono::seconds{use.offset_seconds});
        if (then.abbreviation == abbreviation) {
            return then.offset_seconds;
        }
    }
    for (const ZoneUse& use : uses) {
        if (use.abbreviation == abbreviation) {
            return use.offset_seconds;
        }
    }
    return std::nullopt;
}

}  // namespace tarnwick
