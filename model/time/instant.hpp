#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace tarnwick {

// 0001-01-01 00:00:00 UTC: the instant that means "not set".
inline constexpr std::chrono::sys_seconds kZeroInstantSeconds{
    std::chrono::sys_days{std::chrono::year{1} / 1 / 1}};

// The name of the zone an instant is shown in, held in place so that an Instant is copied
// without the heap: "UTC", "Local", or a fixed zone's abbreviation ("CET", "GMT+11"). The
// abbreviations that the layouts read are at most six characters; a longer name is cut.
class ZoneName {
  public:
    static constexpr std::size_t kCapacity = 7;

    constexpr ZoneName() : ZoneName("UTC") {}
    constexpr explicit ZoneName(std::string_view name)
        : size_(static_cast<std::uint8_t>(std::min(name.size(), kCapacity))) {
        std::copy_n(name.begin(), size_, chars_.begin());
    }

    constexpr std::string_view view() const { return {chars_.data(), size_}; }

    friend constexpr bool operator==(const ZoneName&, const ZoneName&) = default;

  private:
    std::array<char, kCapacity> chars_{};
    std::uint8_t size_ = 0;
};

// A point in time with nanosecond resolution, and the zone it is shown in.
//
// Whole seconds and the fraction are kept apart so that every year from 0 to 9999 fits.
struct Instant {
    std::chrono::sys_seconds seconds = kZeroInstantSeconds;  // whole seconds since 1970, UTC
    std::int32_t nanoseconds = 0;                            // fraction: 0 to 999'999'999
    std::int32_t offset_seconds = 0;  // offset east of UTC of the zone at this instant
    ZoneName zone_name;               // "UTC", "Local", or the name of a fixed zone

    // The wall-clock reading of this instant in its own zone, to the second.
    std::chrono::local_seconds LocalSeconds() const {
        return std::chrono::local_seconds{seconds.time_since_epoch() +
                                          std::chrono::seconds{offset_seconds}};
    }

    friend bool operator==(const Instant&, const Instant&) = default;
};

// Every decoded time value holds one; copies of it must stay plain copies of bytes.
static_assert(std::is_trivially_copyable_v<Instant>);

// The printed layouts, in the instant's own zone; the fraction of a second is never printed.
std::string FormatDateTime(const Instant& instant);                // 2021-03-04 05:06:07
std::string FormatDateTimeWithoutSeconds(const Instant& instant);  // 2021-03-04 05:06
std::string FormatDate(const Instant& instant);                    // 2021-03-04
std::string FormatClockTime(const Instant& instant);               // 05:06:07

}  // namespace tarnwick
