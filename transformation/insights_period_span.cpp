/*
 * Works out the settlement periods an item is stored under from its start period, end period, date
 * and end time. Read settles the start first, since without a usable one there is nothing to store
 * under; SpanLast then finds the end, and SpanEnd checks either number. Nothing here fails the
 * item: a bad start gives the unreadable kind, and a bad end or date falls back to the start
 * period alone, each with a notice.
 */
#include "transformation/insights_period_span.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <chrono>

#include "model/rfc3339.hpp"
#include "model/time/great_britain_clock.hpp"
#include "model/time/layouts.hpp"

namespace tarnwick {
namespace {

// The count of a 25-hour day, when the clocks go back. SpanEnd applies it whatever the item's
// date.
constexpr int kMostSettlementPeriods = 50;

// The settlement periods of a date on the Great Britain clock: 46, 48 or 50.
int PeriodsOfDate(std::chrono::sys_days date) {
    // Both midnights are taken on the clock, so the days of a clock change come out right: 23
    // hours give 46 periods and 25 hours give 50.
    return static_cast<int>(
        (GreatBritainMidnight(date + std::chrono::days{1}) - GreatBritainMidnight(date)) /
        std::chrono::minutes{30});
}

class SpanReading {
  public:
    SpanReading(const InsightsPlan& plan, const std::vector<ItemValue>& values,
                const ReadingNotices& notices)
        : plan_(plan), values_(values), notices_(notices) {}

    PeriodSpanOfItem Read() {
        // An absent start is no error: the default result is the one ItemRows::Add also uses for a
        // plan without a span.
        if (ValueAt(plan_.span_from_slot).shape == JsonShape::none) {
            return {};
        }
        Result<int> from = SpanEnd(plan_.span_from_slot);
        if (!from) {
            notices_.unreadable_span(
                fmt::format("{}: the item is not stored", from.error().text()));
            return {PeriodSpanOfItem::unreadable};
        }
        return {PeriodSpanOfItem::periods, *from, SpanLast(*from)};
    }

  private:
    const ItemValue& ValueAt(int slot) const { return values_[static_cast<std::size_t>(slot)]; }

    // A settlement period of a span's end: a whole number from 1 to 50.
    Result<int> SpanEnd(int slot) {
        const ItemValue& value = ValueAt(slot);
        const std::string_view field = plan_.slots[static_cast<std::size_t>(slot)].field;
        if (value.shape != JsonShape::number) {
            return Error(fmt::format("field \"{}\": {}", field,
                                     ShapeMismatch(value.shape, "a number").text()));
        }
        // "12.4" is read as 12, with a notice. A number too large to convert keeps its text and is
        // then refused by the parse below.
        const WholeNumber whole = AsWholeNumber(value.text);
        if (whole.rounded) {
            notices_.rounded(field, value.text, whole.text);
        }
        int period = 0;
        const auto [end, failure] =
            std::from_chars(whole.text.data(), whole.text.data() + whole.text.size(), period);
        if (failure != std::errc{} || end != whole.text.data() + whole.text.size() || period < 1 ||
            period > kMostSettlementPeriods) {
            return Error(
                fmt::format("field \"{}\": {} is not a settlement period", field, value.text));
        }
        return period;
    }

    // The last period of the span from `from`, by its end period, its date and its end time.
    int SpanLast(int from) {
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
        // From 47 to 2 on a date of 48 periods gives 47 to 48; periods 1 and 2 of the next day are
        // not stored.
        if (*to < from) {
            // The span ends on the next day: it holds every later period of its own date.
            const ItemValue& date = ValueAt(plan_.span_date_slot);
            Result<Instant> day = date.shape == JsonShape::string
                                      ? ParseDate(date.text)
                                      : Result<Instant>(ShapeMismatch(date.shape, "a date"));
            if (!day) {
                notices_.unreadable_span(
                    fmt::format("periods {} to {} of an unreadable date: stored under {} {}", from,
                                *to, from_field, from));
                return from;
            }
            // Keeps the span from running backwards: a start of 48 on a date of 46 periods stays
            // 48 alone.
            return std::max(from,
                            PeriodsOfDate(std::chrono::floor<std::chrono::days>(day->seconds)));
        }
        // From 10 to 12 with an end time on an exact half hour gives 10 to 11. An end equal to the
        // start is not shortened, as the last period would then come before the first.
        if (*to > from && EndsOnPeriodBoundary()) {
            return *to - 1;
        }
        return *to;
    }

    // Whether the item's end time is exactly the start of a settlement period: the span then
    // holds no minute of that period.
    bool EndsOnPeriodBoundary() const {
        // An absent or unreadable end time counts as no boundary, which leaves the end period in
        // the span. The remainder is taken in UTC, which suits the Great Britain clock because the
        // two differ by whole hours.
        Result<std::chrono::system_clock::time_point> end =
            DateTimeOf(ValueAt(plan_.span_end_time_slot));
        return end && end->time_since_epoch() % std::chrono::minutes{30} ==
                          std::chrono::system_clock::duration::zero();
    }

    const InsightsPlan& plan_;
    const std::vector<ItemValue>& values_;
    const ReadingNotices& notices_;
};

}  // namespace

PeriodSpanOfItem ReadPeriodSpan(const InsightsPlan& plan, const std::vector<ItemValue>& values,
                                const ReadingNotices& notices) {
    return SpanReading(plan, values, notices).Read();
}

}  // namespace tarnwick
