#pragma once

// A dataset's Insights mapping joined with its legacy layout, made once and read for every answer.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "model/insights_dataset.hpp"
#include "model/layout.hpp"
#include "platform/error.hpp"

namespace tarnwick {

// The most "latest wins" fields a mapping may name.
inline constexpr std::size_t kMostLatestFields = 2;

// Where each item field's value goes, by slot: a field the mapping reads has one slot, whose
// value every item gives at most once.
struct InsightsPlan {
    // Where one field's value goes.
    struct Target {
        std::size_t member;  // its index in the layout
        FieldConversion conversion;
        int fallback_slot = -1;  // the slot read when this one's field is null or missing
    };

    struct Slot {
        std::string_view field;
        std::vector<Target> targets;
    };

    // A category of a pivoted dataset and the member its values go to.
    struct CategoryColumn {
        std::string_view category;
        std::size_t member;
    };

    const InsightsMapping* mapping = nullptr;
    const Layout* layout = nullptr;
    Row first_row;  // what every row starts as: zero values, its record type and active flag
    std::vector<Slot> slots;
    int category_slot = -1;
    int value_slot = -1;
    std::vector<CategoryColumn> category_columns;
    std::vector<int> latest_slots;  // the fields whose latest date-times win a row
    int highest_slot = -1;          // the field whose highest number wins among equal times
    int span_from_slot = -1;
    int span_to_slot = -1;
    int span_date_slot = -1;
    int span_end_time_slot = -1;
    std::size_t span_member = 0;
    int publish_slot = -1;  // of a forecast whose weeks ahead are chosen
    int year_slot = -1;
    int week_slot = -1;
    // The member filled from the mapping's kept date field, if the layout has one.
    std::optional<std::size_t> kept_date_member;

    // The slot of an item field, or -1 for a field the mapping does not read.
    int SlotOf(std::string_view field) const;

    const Member& MemberAt(std::size_t index) const { return layout->members[index]; }
};

// The plan of the dataset named `message`; fails when the catalogue has no such dataset or its
// mapping names what its layout lacks.
Result<InsightsPlan> MakeInsightsPlan(std::string_view message);

}  // namespace tarnwick
