#pragma once

// How the items of the BMRS Insights API become records of the legacy layouts: one declaration
// per Insights dataset, naming for each item field the legacy key it fills and how its value is
// written there. The reader of Insights responses follows these tables; no dataset has code of
// its own.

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
};

// Datasets that send one item per category where the legacy record has a column per category:
// items that agree on every mapped field make one record, and each item's value goes into the
// column of its category.
struct PivotMapping {
    std::string_view category_field;    // e.g. fuelType
    std::string_view value_field;       // e.g. generation
    std::vector<FieldMapping> columns;  // category value to legacy key (conversion unused)
};

struct InsightsMapping {
    std::string_view message;      // the record type as the service catalogue lists it
    std::string_view record_type;  // the legacy layout its records are stored by
    std::vector<FieldMapping> fields;
    std::optional<PivotMapping> pivot;
};

// Every dataset that the Insights API serves for a catalogue record type.
const std::vector<InsightsMapping>& InsightsMappings();

// The mapping of a catalogue record type, or null when Insights has no dataset for it.
const InsightsMapping* FindInsightsMapping(std::string_view message);

}  // namespace tarnwick
