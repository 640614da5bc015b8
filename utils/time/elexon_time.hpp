#pragma once

// The date and time value types of the BMRS data and their five text layouts.
//
// Each type wraps one Instant. The zero instant (0001-01-01 00:00:00 UTC) means "not set".

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/error.hpp"

namespace tarnwick {

// A point in time with nanosecond resolution, and the zone it is shown in.
struct Instant {
    // Nanoseconds since 0001-01-01 00:00:00 UTC; 0 is the zero instant.
    std::int64_t nanos_since_year_one = 0;  // (an implementation may choose another epoch)
    std::int32_t offset_seconds = 0;        // offset of the zone at this instant
    std::string zone_name = "UTC";

    bool IsZero() const;
};

// What the database hands to Scan.
struct DbNull {};
struct DbBytes {
    std::vector<std::uint8_t> bytes;
};
struct DbText {
    std::string text;
};
struct DbOther {  // any other kind of value, such as a timestamp
    std::string type_name;
};
using ScanSource = std::variant<DbNull, DbBytes, DbText, DbOther>;

Result<Instant> ParseTimestamp(std::string_view text);                 // zoned date-time
Result<Instant> ParseTimestampWithoutTimeZone(std::string_view text);  // date-time
Result<Instant> ParseTimestampWithoutSeconds(std::string_view text);   // date-time to the minute
Result<Instant> ParseDate(std::string_view text);                      // date
Result<Instant> ParseClockTime(std::string_view text);                 // clock time

// The operations shared by the four types; each type differs in its layouts and messages.
#define TARNWICK_ELEXON_TIME_TYPE(Type)                                  \
    class Type {                                                         \
      public:                                                            \
        Type() = default;                                                \
        explicit Type(Instant instant) : instant_(std::move(instant)) {} \
        Status UnmarshalJSON(std::string_view token);                    \
        std::string MarshalJSON() const;                                 \
        bool IsSet() const { return !instant_.IsZero(); }                \
        Status Scan(const ScanSource& source);                           \
        std::string Value() const;                                       \
        const Instant& instant() const { return instant_; }              \
                                                                         \
      private:                                                           \
        Instant instant_;                                                \
    };

TARNWICK_ELEXON_TIME_TYPE(ElexonTime)
TARNWICK_ELEXON_TIME_TYPE(ElexonTimeWithoutSeconds)
TARNWICK_ELEXON_TIME_TYPE(ElexonDate)
TARNWICK_ELEXON_TIME_TYPE(ElexonClockTime)

#undef TARNWICK_ELEXON_TIME_TYPE

}  // namespace tarnwick
