#include "transformation/unmarshal/insights_item_rows.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

#include "model/member_value.hpp"
#include "model/rfc3339.hpp"
#include "utils/time/great_britain_clock.hpp"
#include "utils/time/layouts.hpp"

namespace tarnwick {
namespace {

constexpr int kMostSettlementPeriods = 50;

// The Monday starting a day's ISO week.
std::chrono::sys_days MondayOf(std::chrono::sys_days day) {
    return day - std::chrono::days{std::chrono::weekday{day}.iso_encoding() - 1};
}

// The Monday starting ISO week `week` of `year`: week 1 holds 4 January.
std::optional<std::chrono::sys_days> IsoWeekStart(std::int64_t year, std::int64_t week) {
    if (year < 1 || year > 9999 || week < 1 || week > 53) {
        return std::nullopt;
    }
    const std::chrono::sys_days fourth{std::chrono::year{static_cast<int>(year)} /
                                       std::chrono::January / 4};
    return MondayOf(fourth) + std::chrono::weeks{week - 1};
}

// The settlement periods of a date on the Great Britain clock: 46, 48 or 50.
int PeriodsOfDate(std::chrono::sys_days date) {
    return static_cast<int>(
        (GreatBritainMidnight(date + std::chrono::days{1}) - GreatBritainMidnight(date)) /
        std::chrono::minutes{30});
}

}  // namespace

Status ItemRows::Add(const std::vector<ItemValue>& values) {
    values_ = &values;
    row_ = plan_.first_row;
    // For the pivoted datasets, the members this item gives a value.
    std::vector<bool> given;
    if (plan_.mapping->pivot) {
        given.assign(row_.values.size(), false);
    }
    if (Status filled = FillRow(given); !filled) {
        return filled;
    }
    if (plan_.mapping->pivot) {
        if (Status added = AddPivotColumn(given); !added) {
            return added;
        }
    }
    Result<ItemStamp> stamp = StampOf();
    if (!stamp) {
        return stamp.error();
    }
    if (plan_.publish_slot >= 0 && !WithinWeeksAhead()) {
        return kOk;
    }
    if (plan_.span_from_slot >= 0) {
        return KeepEachPeriod(std::move(given), *stamp);
    }
    merger_.Keep(row_, std::move(given), *stamp);
    return kOk;
}

// Each mapped field's value into its members.
Status ItemRows::FillRow(std::vector<bool>& given) {
    const std::vector<ItemValue>& values = *values_;
    for (std::size_t i = 0; i < plan_.slots.size(); ++i) {
        for (const InsightsPlan::Target& target : plan_.slots[i].targets) {
            std::size_t read = i;
            if (values[read].shape == JsonShape::none && target.fallback_slot >= 0) {
                read = static_cast<std::size_t>(target.fallback_slot);
            }
            const ItemValue& value = values[read];
            if (value.shape == JsonShape::none) {
                // A value column of a null or missing field is NULL; a key keeps its zero.
                if (!plan_.MemberAt(target.member).key) {
                    row_.values[target.member] = std::monostate{};
                }
                continue;
            }
            std::optional<std::string> rounded;
            if (Status converted =
                    ConvertItemValue(value, plan_.MemberAt(target.member), target.conversion,
                                     rounded, row_.values[target.member]);
                !converted) {
                return Error(fmt::format("field \"{}\": {}", plan_.slots[read].field,
                                         converted.error().text()));
            }
            if (rounded) {
                notices_.rounded(plan_.slots[read].field, value.text, *rounded);
            }
            if (!given.empty()) {
                given[target.member] = true;
            }
        }
    }
    return kOk;
}

Result<ItemStamp> ItemRows::StampOf() const {
    ItemStamp stamp;
    for (std::size_t i = 0; i < plan_.latest_slots.size(); ++i) {
        const int slot = plan_.latest_slots[i];
        const ItemValue& value = ValueAt(slot);
        if (value.shape == JsonShape::none) {
            continue;
        }
        Result<std::chrono::system_clock::time_point> instant = DateTimeOf(value);
        if (!instant) {
            return Error(fmt::format("field \"{}\": {}", FieldAt(slot), instant.error().text()));
        }
        stamp.times[i] = *instant;
    }
    if (plan_.highest_slot >= 0) {
        stamp.number = IntegerOf(ValueAt(plan_.highest_slot));
    }
    return stamp;
}

// A settlement period of a span's end: a whole number from 1 to 50.
Result<int> ItemRows::SpanEnd(int slot) {
    const ItemValue& value = ValueAt(slot);
    const std::string_view field = FieldAt(slot);
    if (value.shape != JsonShape::number) {
        return Error(
            fmt::format("field \"{}\": {}", field, ShapeMismatch(value.shape, "a number").text()));
    }
    const WholeNumber whole = AsWholeNumber(value.text);
    if (whole.rounded) {
        notices_.rounded(field, value.text, whole.text);
    }
    int period = 0;
    const auto [end, failure] =
        std::from_chars(whole.text.data(), whole.text.data() + whole.text.size(), period);
    if (failure != std::errc{} || end != whole.text.data() + whole.text.size() || period < 1 ||
        period > kMostSettlementPeriods) {
        return Error(fmt::format("field \"{}\": {} is not a settlement period", field, value.text));
    }
    return period;
}

// Whether a forecast item's week lies within the weeks ahead of its publication that are kept;
// an item whose publication, year or week cannot be read lies within none.
bool ItemRows::WithinWeeksAhead() const {
    const WeeksAhead& weeks = *plan_.mapping->weeks_ahead;
    const std::optional<std::int64_t> year = IntegerOf(ValueAt(plan_.year_slot));
    const std::optional<std::int64_t> week = IntegerOf(ValueAt(plan_.week_slot));
    Result<std::chrono::system_clock::time_point> published =
        DateTimeOf(ValueAt(plan_.publish_slot));
    if (!published || !year || !week) {
        return false;
    }
    const std::optional<std::chrono::sys_days> start = IsoWeekStart(*year, *week);
    if (!start) {
        return false;
    }
    const std::chrono::local_days published_on = std::chrono::floor<std::chrono::days>(
        GreatBritainClock(std::chrono::floor<std::chrono::seconds>(*published)));
    const std::chrono::sys_days published_monday =
        MondayOf(std::chrono::sys_days{published_on.time_since_epoch()});
    const auto ahead = (*start - published_monday).count() / 7;
    return ahead >= weeks.first && ahead <= weeks.last;
}

// The last period of the span from `from`, by its end period, its date and its end time; an end
// that cannot be read is named and the span taken as `from` alone.
int ItemRows::SpanLast(int from) {
    if (ValueAt(plan_.span_to_slot).shape == JsonShape::none) {
        return from;
    }
    const std::string_view from_field = plan_.mapping->period_span->from_field;
    Result<int> to = SpanEnd(plan_.span_to_slot);
    if (!to) {
        notices_.unreadable_span(
            fmt::format("{}: stored under {} {}", to.error().text(), from_field, from));
        return from;
    }
    if (*to < from) {
        // The span ends on the next day: it holds every later period of its own date.
        const ItemValue& date = ValueAt(plan_.span_date_slot);
        Result<Instant> day = date.shape == JsonShape::string
                                  ? ParseDate(date.text)
                                  : Result<Instant>(ShapeMismatch(date.shape, "a date"));
        if (!day) {
            notices_.unreadable_span(
                fmt::format("periods {} to {} of an unreadable date: stored under {} {}", from, *to,
                            from_field, from));
            return from;
        }
        return std::max(from, PeriodsOfDate(std::chrono::floor<std::chrono::days>(day->seconds)));
    }
    if (*to > from && EndsOnPeriodBoundary()) {
        return *to - 1;
    }
    return *to;
}

// Whether the item's end time is exactly the start of a settlement period: the span then holds
// no minute of that period.
bool ItemRows::EndsOnPeriodBoundary() const {
    Result<std::chrono::system_clock::time_point> end =
        DateTimeOf(ValueAt(plan_.span_end_time_slot));
    return end && end->time_since_epoch() % std::chrono::minutes{30} ==
                      std::chrono::system_clock::duration::zero();
}

// An item over the settlement periods from..to, stored under each as the legacy API listed it in
// each period's answer. No span ends the reading: an unreadable start leaves the item out and an
// unreadable end stores it under its start, each named.
Status ItemRows::KeepEachPeriod(std::vector<bool> given, const ItemStamp& stamp) {
    if (ValueAt(plan_.span_from_slot).shape == JsonShape::none) {
        merger_.Keep(row_, std::move(given), stamp);
        return kOk;
    }
    Result<int> from = SpanEnd(plan_.span_from_slot);
    if (!from) {
        notices_.unreadable_span(fmt::format("{}: the item is not stored", from.error().text()));
        return kOk;
    }
    const int last = SpanLast(*from);
    return merger_.KeepEachPeriod(row_, std::move(given), stamp, plan_.span_member, *from, last);
}

// The item's value into the column of its category.
Status ItemRows::AddPivotColumn(std::vector<bool>& given) {
    const PivotMapping& pivot = *plan_.mapping->pivot;
    const ItemValue& category = ValueAt(plan_.category_slot);
    const ItemValue& value = ValueAt(plan_.value_slot);
    if (category.shape == JsonShape::none || value.shape == JsonShape::none) {
        return kOk;
    }
    if (category.shape != JsonShape::string) {
        return Error(fmt::format("field \"{}\": {}", pivot.category_field,
                                 ShapeMismatch(category.shape, "a string").text()));
    }
    if (value.shape != JsonShape::number) {
        return Error(fmt::format("field \"{}\": {}", pivot.value_field,
                                 ShapeMismatch(value.shape, "a number").text()));
    }
    for (const InsightsPlan::CategoryColumn& column : plan_.category_columns) {
        if (column.category == category.text) {
            if (Status stored = StoreMemberText(plan_.MemberAt(column.member), value.text,
                                                row_.values[column.member]);
                !stored) {
                return Error(
                    fmt::format("field \"{}\": {}", pivot.value_field, stored.error().text()));
            }
            given[column.member] = true;
            return kOk;
        }
    }
    notices_.dropped_category(category.text);
    return kOk;
}

}  // namespace tarnwick
