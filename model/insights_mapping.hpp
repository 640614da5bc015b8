#pragma once

// How the items of an Insights dataset become records of a legacy layout: for each item field the
// legacy key it fills and how its value is written there, and which item wins a row. The reader of
// Insights responses follows this declaration; no dataset has code of its own.

#include <optional>
#include <string_view>
#include <vector>

namespace tarnwick {

// How an item field's value becomes the text of a legacy key.
enum class FieldConversion {
    // Numbers keep their text as sent, true/false become "T"/"F", strings are copied.
    copy,
    // An RFC 3339 date-time in UTC, written on the Great Britain clock in the text form of the
    // legacy member's kind: date and time, date and time to the minute, date, or clock time.
    gb_clock,
};

struct FieldMapping {
    std::string_view field;       // the Insights item field
    std::string_view legacy_key;  // the key of the legacy record
    FieldConversion conversion = FieldConversion::copy;
    // The item field whose value is taken instead when this one is null or missing.
    std::string_view fallback_field = {};
};

// Datasets that send one item per category where the legacy record has a column per category:
// items that agree on every mapped field make one record, and each item's value goes into the
// column of its category.
struct PivotMapping {
    std::string_view category_field;    // e.g. fuelType
    std::string_view value_field;       // e.g. generation
    std::vector<FieldMapping> columns;  // category value to legacy key (conversion unused)
};

// An item that covers the settlement periods `from_field` to `to_field` (both included) becomes
// one record per period, the period in `legacy_key`. A span whose end lies on the next day (an
// end below its start) reaches the last period of the item's `date_field`; one whose
// `end_time_field` is exactly a period boundary ends in the period before that boundary.
struct PeriodSpan {
    std::string_view from_field;
    std::string_view to_field;
    std::string_view legacy_key;
    std::string_view date_field;
    std::string_view end_time_field;
};

// A forecast of ISO weeks published many weeks ahead, of which only the weeks `first` to `last`
// ahead of the week of its publication (on the Great Britain clock) are kept.
struct WeeksAhead {
    std::string_view publish_field;  // a date-time
    std::string_view year_field;
    std::string_view week_field;
    int first = 2;
    int last = 52;
};

struct InsightsMapping {
    std::string_view record_type;  // the legacy layout its records are stored by
    std::vector<FieldMapping> fields = {};
    std::optional<PivotMapping> pivot = {};
    // Where two items meet on one row, the one whose date-times in these fields are the latest
    // (compared in this order; a missing one counts as earliest) wins; on equal times the later
    // in the document.
    std::vector<std::string_view> latest_wins = {"publishTime"};
    // Between items of equal times, the one with the highest number in this field wins (a
    // missing one counts lowest).
    std::string_view highest_wins = {};
    std::optional<PeriodSpan> period_span = {};
    std::optional<WeeksAhead> weeks_ahead = {};
    // The item field holding the date that an endpoint keeping its asked date keeps.
    std::string_view kept_date_field = "settlementDate";
};

}  // namespace tarnwick
