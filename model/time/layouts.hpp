#pragma once

// The five text layouts of BMRS dates and times. Each parse is strict: the whole text must
// match, except that the space between date and time matches one or more spaces, and that
// a decimal point with one or more digits may follow the seconds (kept, never printed).
// On error the caller gets no instant.

#include <string_view>

#include "model/time/instant.hpp"
#include "platform/error.hpp"

namespace tarnwick {

// "2021-03-04 05:06:07:GMT": a date-time and a zone abbreviation (three upper-case letters,
// four or five ending in T, or GMT with a signed hour offset such as GMT+1). "UTC" gives UTC;
// an abbreviation the local zone uses gives the local zone; any other a fixed zone of that
// name with offset zero, or the hour offset of GMT+n.
Result<Instant> ParseTimestamp(std::string_view text);
// "2021-03-04 05:06:07", in UTC.
Result<Instant> ParseTimestampWithoutTimeZone(std::string_view text);
// "2021-03-04 05:06", in UTC.
Result<Instant> ParseTimestampWithoutSeconds(std::string_view text);
// "2021-03-04": midnight UTC.
Result<Instant> ParseDate(std::string_view text);
// "2021-03-04" as the command line takes it: midnight UTC. Its messages name the layout by its
// reference date, as users of the command line have always read them: parsing time "2021-3-1"
// as "2006-01-02": cannot parse "3-1" as "01".
Result<Instant> ParseCommandLineDate(std::string_view text);
// "05:06:07": that time on 1 January of year 0, UTC.
Result<Instant> ParseClockTime(std::string_view text);

}  // namespace tarnwick
