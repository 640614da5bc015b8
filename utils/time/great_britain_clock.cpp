#include "utils/time/great_britain_clock.hpp"

namespace tarnwick {
namespace {

using namespace std::chrono;

// 01:00 UTC on the last Sunday of the month: when the clocks change.
sys_seconds ClockChange(year y, month m) {
    const sys_days lastSunday{y / m / Sunday[last]};
    return sys_seconds{lastSunday} + hours{1};
}

}  // namespace

std::chrono::seconds GreatBritainOffset(std::chrono::sys_seconds utc) {
    const year y = year_month_day{floor<days>(utc)}.year();
    const bool summer = utc >= ClockChange(y, March) && utc < ClockChange(y, October);
    return summer ? hours{1} : hours{0};
}

std::chrono::local_seconds GreatBritainClock(std::chrono::sys_seconds utc) {
    return local_seconds{utc.time_since_epoch() + GreatBritainOffset(utc)};
}

std::chrono::sys_seconds GreatBritainMidnight(std::chrono::sys_days day) {
    // The clocks change at 01:00 UTC, never at midnight: midnight is an hour early in summer.
    const sys_seconds summerMidnight = sys_seconds{day} - hours{1};
    return GreatBritainOffset(summerMidnight) == hours{1} ? summerMidnight : sys_seconds{day};
}

}  // namespace tarnwick
