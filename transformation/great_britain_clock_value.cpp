#include "transformation/great_britain_clock_value.hpp"

#include "model/time/great_britain_clock.hpp"

namespace tarnwick {

std::optional<FieldValue> GreatBritainClockValue(std::chrono::sys_seconds instant, ValueKind kind) {
    using namespace std::chrono;
    // The time members hold a wall-clock reading as if it were UTC, as their forms carry no zone.
    const sys_seconds reading{GreatBritainClock(instant).time_since_epoch()};
    Instant held;
    switch (kind) {
        case ValueKind::elexon_time:
            held.seconds = reading;
            return ElexonTime(held);
        case ValueKind::elexon_time_without_seconds:
            held.seconds = floor<minutes>(reading);
            return ElexonTimeWithoutSeconds(held);
        case ValueKind::elexon_date:
            held.seconds = floor<days>(reading);
            return ElexonDate(held);
        case ValueKind::elexon_clock_time: {
            // A time of day alone reads as that time on 1 January of year 0.
            constexpr sys_days kDayOfClockTimes{year{0} / 1 / 1};
            held.seconds = kDayOfClockTimes + (reading - floor<days>(reading));
            return ElexonClockTime(held);
        }
        default:
            return std::nullopt;
    }
}

}  // namespace tarnwick
