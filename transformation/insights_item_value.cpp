/*
 * Converts one JSON field value into what its legacy member holds. ConvertItemValue chooses the
 * path: through DateTimeOf for the Great Britain clock, through AsWholeNumber for whole-number
 * members, and otherwise the text as it came, once its JSON shape is checked. Errors carry no
 * field name, which is left to the caller to add.
 */
#include "transformation/insights_item_value.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "model/member_value.hpp"
#include "model/rfc3339.hpp"
#include "model/time/date_text.hpp"
#include "model/time/great_britain_clock.hpp"
#include "transformation/great_britain_clock_value.hpp"

namespace tarnwick {
namespace {

bool IsWholeNumberKind(ValueKind kind) {
    return kind == ValueKind::int8 || kind == ValueKind::uint8 || kind == ValueKind::int16 ||
           kind == ValueKind::int64;
}

// Accepts digits with at most one leading minus: "-7" passes, while "", "-", "+7" and "7.0" do
// not.
bool IsIntegerText(std::string_view text) {
    if (!text.empty() && text.front() == '-') {
        text.remove_prefix(1);
    }
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// A date-time of the Insights API as text, on the Great Britain clock, for a member that is no
// time member.
std::string OnGreatBritainClock(std::chrono::sys_seconds instant) {
    using namespace std::chrono;
    // The day is taken from the clock reading and not from the instant: in summer, 23:30 UTC is
    // 00:30 on the next day.
    const local_seconds clock = GreatBritainClock(instant);
    const local_days day = floor<days>(clock);
    const hh_mm_ss time{clock - day};
    return fmt::format("{} {:02}:{:02}:{:02}", DateText(year_month_day{day}), time.hours().count(),
                       time.minutes().count(), time.seconds().count());
}

}  // namespace

WholeNumber AsWholeNumber(const std::string& text) {
    // Integer text must not pass through the double below, whose 53 bits of precision would change
    // long numbers.
    if (IsIntegerText(text)) {
        return {text};
    }
    double number = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), number);
    constexpr double kBeyondEveryKind = 0x1p63;
    if (failure != std::errc{} || end != text.data() + text.size() || !std::isfinite(number) ||
        std::fabs(number) >= kBeyondEveryKind) {
        return {text};
    }
    const double whole = std::round(number);
    // "2.5" gives "3" and counts as rounded; "150.0" gives "150" and does not. "-0.4" rounds to
    // negative zero, which would be printed as "-0", hence the literal.
    return {whole == 0 ? "0" : fmt::format("{:.0f}", whole), whole != number};
}

Result<std::chrono::system_clock::time_point> DateTimeOf(const ItemValue& value) {
    if (value.shape != JsonShape::string) {
        return ShapeMismatch(value.shape, "a date-time string");
    }
    return ParseInsightsDateTime(value.text);
}

std::optional<std::int64_t> IntegerOf(const ItemValue& value) {
    std::int64_t number = 0;
    const char* end = value.text.data() + value.text.size();
    // The whole text must be read without overflow, so "12.0" and "1e3" give none here, although
    // AsWholeNumber turns them into integers.
    if (value.shape != JsonShape::number ||
        std::from_chars(value.text.data(), end, number) != std::from_chars_result{end, {}}) {
        return std::nullopt;
    }
    return number;
}

Status ConvertItemValue(const ItemValue& value, const Member& member, FieldConversion conversion,
                        std::optional<std::string>& rounded, FieldValue& field) {
    if (conversion == FieldConversion::gb_clock) {
        Result<std::chrono::system_clock::time_point> instant = DateTimeOf(value);
        if (!instant) {
            return instant.error();
        }
        const auto seconds = std::chrono::floor<std::chrono::seconds>(*instant);
        if (std::optional<FieldValue> time = GreatBritainClockValue(seconds, member.kind)) {
            field = *std::move(time);
            return kOk;
        }
        return StoreMemberText(member, OnGreatBritainClock(seconds), field);
    }
    if (IsNumericKind(member.kind)) {
        if (value.shape != JsonShape::number) {
            return ShapeMismatch(value.shape, "a number");
        }
        if (IsWholeNumberKind(member.kind)) {
            WholeNumber whole = AsWholeNumber(value.text);
            // Set before the store is tried, so it means something only when the returned status
            // is good.
            if (whole.rounded) {
                rounded = whole.text;
            }
            return StoreMemberText(member, whole.text, field);
        }
    } else if (member.kind != ValueKind::text && value.shape != JsonShape::string) {
        return ShapeMismatch(value.shape, "a string");
    }
    // Reached by numeric members that can hold fractions, by text members whatever the value's
    // shape, and by the other kinds with a string.
    return StoreMemberText(member, value.text, field);
}

}  // namespace tarnwick
