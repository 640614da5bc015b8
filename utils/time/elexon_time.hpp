#pragma once

// The date and time value types of the BMRS data.
//
// Each type wraps one Instant; the zero instant (0001-01-01 00:00:00 UTC) means "not set".
// The types differ only in their primary layout, their printed layout and the message of an
// unsupported database value; the zoned date-time is every type's fallback layout.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/error.hpp"
#include "utils/time/instant.hpp"
#include "utils/time/layouts.hpp"

namespace tarnwick {

// What the database hands to Scan.
struct DbNull {};
struct DbText {
    std::string text;
};
struct DbOther {  // any other kind of value, such as a timestamp
    std::string type_name;
};
using ScanSource = std::variant<DbNull, DbText, DbOther>;

// The operations shared by the four types. `Traits` gives the primary layout (`Parse`), the
// printed layout (`Print`) and `kInvalidTypeMessage`.
template <class Traits>
class ElexonValue {
  public:
    ElexonValue() = default;
    explicit ElexonValue(Instant instant) : instant_(std::move(instant)) {}

    // Reads one raw JSON token: every double quote at either end is dropped, "null" gives the
    // zero value, then the primary layout is tried and the zoned date-time after it.
    Status UnmarshalJSON(std::string_view token);
    // null for the zero value, else the printed layout in double quotes.
    std::string MarshalJSON() const;
    bool IsSet() const { return !instant_.IsZero(); }
    // A database null gives the zero value; text is read with the primary layout only.
    Status Scan(const ScanSource& source);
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
    static constexpr std::string_view kInvalidTypeMessage = "invalid type for ElexonTime";
};

struct ElexonTimeWithoutSecondsTraits {
    static Result<Instant> Parse(std::string_view text) {
        return ParseTimestampWithoutSeconds(text);
    }
    static std::string Print(const Instant& instant) {
        return FormatDateTimeWithoutSeconds(instant);
    }
    static constexpr std::string_view kInvalidTypeMessage =
        "invalid type for ElexonTimeWithoutSeconds";
};

struct ElexonDateTraits {
    static Result<Instant> Parse(std::string_view text) { return ParseDate(text); }
    static std::string Print(const Instant& instant) { return FormatDate(instant); }
    static constexpr std::string_view kInvalidTypeMessage = "invalid type for ElexonDate";
};

struct ElexonClockTimeTraits {
    static Result<Instant> Parse(std::string_view text) { return ParseClockTime(text); }
    static std::string Print(const Instant& instant) { return FormatClockTime(instant); }
    static constexpr std::string_view kInvalidTypeMessage = "invalid type for Elexon clock time";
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
