#pragma once

// The date and time value types of the BMRS data.
//
// Each type wraps one Instant; the zero instant (0001-01-01 00:00:00 UTC) means "not set".
// The types differ only in their primary layout and their printed layout; the zoned date-time is
// every type's fallback layout.

#include <string>
#include <string_view>
#include <utility>

#include "model/time/instant.hpp"
#include "model/time/layouts.hpp"
#include "platform/error.hpp"

namespace tarnwick {

// The operations shared by the four types. `Traits` gives the primary layout (`Parse`) and the
// printed layout (`Print`).
template <class Traits>
class ElexonValue {
  public:
    ElexonValue() = default;
    explicit ElexonValue(Instant instant) : instant_(std::move(instant)) {}

    // Reads the text of a record's element: "null" gives the zero value, then the primary layout
    // is tried and the zoned date-time after it. On failure the value is the zero value and the
    // error is the zoned layout's.
    Status ReadText(std::string_view text);
    // The printed layout, also for the zero value.
    std::string Value() const { return Traits::Print(instant_); }

    const Instant& instant() const { return instant_; }

    friend bool operator==(const ElexonValue&, const ElexonValue&) = default;

  private:
    Instant instant_;
};

struct ElexonTimeTraits {
    static Result<Instant> Parse(std::string_view text) {
        return ParseTimestampWithoutTimeZone(text);
    }
    static std::string Print(const Instant& instant) { return FormatDateTime(instant); }
};

struct ElexonTimeWithoutSecondsTraits {
    static Result<Instant> Parse(std::string_view text) {
        return ParseTimestampWithoutSeconds(text);
    }
    static std::string Print(const Instant& instant) {
        return FormatDateTimeWithoutSeconds(instant);
    }
};

struct ElexonDateTraits {
    static Result<Instant> Parse(std::string_view text) { return ParseDate(text); }
    static std::string Print(const Instant& instant) { return FormatDate(instant); }
};

struct ElexonClockTimeTraits {
    static Result<Instant> Parse(std::string_view text) { return ParseClockTime(text); }
    static std::string Print(const Instant& instant) { return FormatClockTime(instant); }
};

extern template class ElexonValue<ElexonTimeTraits>;
extern template class ElexonValue<ElexonTimeWithoutSecondsTraits>;
extern template class ElexonValue<ElexonDateTraits>;
extern template class ElexonValue<ElexonClockTimeTraits>;

// A date and time to the second: "2021-03-04 05:06:07".
class ElexonTime : public ElexonValue<ElexonTimeTraits> {
  public:
    using ElexonValue::ElexonValue;
};

// A date and time to the minute: "2021-03-04 05:06".
class ElexonTimeWithoutSeconds : public ElexonValue<ElexonTimeWithoutSecondsTraits> {
  public:
    using ElexonValue::ElexonValue;
};

// A calendar date: "2021-03-04".
class ElexonDate : public ElexonValue<ElexonDateTraits> {
  public:
    using ElexonValue::ElexonValue;
};

// A time of day, "05:06:07", held on 1 January of year 0.
class ElexonClockTime : public ElexonValue<ElexonClockTimeTraits> {
  public:
    using ElexonValue::ElexonValue;
};

}  // namespace tarnwick
