#pragma once

// Values of Insights items as the members of the legacy layouts hold them.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "model/insights_dataset.hpp"
#include "model/layout.hpp"
#include "platform/error.hpp"
#include "transformation/json_item_frames.hpp"

namespace tarnwick {

// One scalar field of an item: its shape and its text (a number's token, "T" or "F").
struct ItemValue {
    JsonShape shape = JsonShape::none;
    std::string text;
};

// A JSON number for a whole-number member, as integer text: "150.0" and "1.5e2" are 150, and a
// true fraction is rounded to the nearest whole number (halves away from zero). A number beyond
// every whole-number kind keeps its text, for the member's own range check to refuse.
struct WholeNumber {
    std::string text;
    bool rounded = false;
};
WholeNumber AsWholeNumber(const std::string& text);

// The instant of a date-time string of the Insights API.
Result<std::chrono::system_clock::time_point> DateTimeOf(const ItemValue& value);

// A whole number sent as a JSON number, such as a year or a week; none for anything else.
std::optional<std::int64_t> IntegerOf(const ItemValue& value);

// Stores the value into `field`, the value of `member`, by the field's conversion; `rounded` is
// set when a fraction was rounded away, with the text stored in its place.
Status ConvertItemValue(const ItemValue& value, const Member& member, FieldConversion conversion,
                        std::optional<std::string>& rounded, FieldValue& field);

}  // namespace tarnwick
