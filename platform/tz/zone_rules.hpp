#pragma once

// A time zone as the system's zone database describes it: the transitions of a TZif file, and
// the POSIX rule that its footer gives for the years after them.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"

namespace tarnwick {

// The zone's offset east of UTC and its abbreviation at one instant.
struct ZoneReading {
    int offset_seconds = 0;
    std::string abbreviation;

    friend bool operator==(const ZoneReading&, const ZoneReading&) = default;
};

class ZoneRules {
  public:
    // Reads the contents of a TZif file of version 2 or later.
    static Result<ZoneRules> FromTzif(std::string_view bytes);
    // A zone given by a POSIX TZ rule alone, such as "GMT0BST,M3.5.0/1,M10.5.0"; the rule's
    // dates must be of the Mm.w.d form.
    static Result<ZoneRules> FromPosixRule(std::string_view rule);

    ZoneReading At(std::chrono::sys_seconds instant) const;

    // Every reading the zone uses, in order of first use.
    const std::vector<ZoneReading>& Uses() const { return uses_; }

  private:
    // Daylight saving time by a POSIX rule: from the start date and time (local standard time)
    // to the end date and time (local daylight time), each year.
    struct YearlyRule {
        ZoneReading standard;
        std::optional<ZoneReading> daylight;
        unsigned start_month = 0, start_week = 0, start_weekday = 0;
        std::int64_t start_time = 7200;  // seconds after local midnight
        unsigned end_month = 0, end_week = 0, end_weekday = 0;
        std::int64_t end_time = 7200;
    };
    static Result<YearlyRule> ParsePosixRule(std::string_view rule);
    static ZoneReading ReadRule(const YearlyRule& rule, std::chrono::sys_seconds instant);
    void AddUse(const ZoneReading& reading);

    std::vector<std::int64_t> transitions_;  // seconds since 1970, ascending
    std::vector<std::size_t> transition_types_;
    std::vector<ZoneReading> types_;
    std::optional<YearlyRule> rule_;  // after the last transition
    std::vector<ZoneReading> uses_;
};

}  // namespace tarnwick
