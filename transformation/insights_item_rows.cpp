/*
 * Turns the values of one Insights item into a row and hands it to the merger. Add starts from the
 * plan's first row, fills the mapped members, adds the pivot column and builds the stamp; the week
 * filter and the period span then decide whether, and under which periods, the row is kept. The
 * helpers share values_ and row_, so they work only within a call of Add. A value that does not
 * convert makes Add fail, while an item that is merely left out returns kOk.
 */
#include "transformation/insights_item_rows.hpp"

#include <fmt/format.h>

#include "model/member_value.hpp"
#include "transformation/insights_period_span.hpp"
#include "transformation/insights_weeks_ahead.hpp"

namespace tarnwick {

Status ItemRows::Add(const std::vector<ItemValue>& values) {
    // The caller's vector is not copied, so it must stay unchanged until Add returns.
    values_ = &values;
    // Clears what the previous item left: FillRow does not write a key whose field is missing, so
    // an old key would otherwise stay.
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
    // Comes after the conversions, so an item with a bad value fails even when its week would have
    // been left out.
    if (plan_.publish_slot >= 0 && !WithinWeeksAhead(plan_, values)) {
        return kOk;
    }
    const PeriodSpanOfItem span =
        plan_.span_from_slot >= 0 ? ReadPeriodSpan(plan_, values, notices_) : PeriodSpanOfItem{};
    switch (span.kind) {
        case PeriodSpanOfItem::unreadable:
            return kOk;
        case PeriodSpanOfItem::periods:
            return merger_.KeepEachPeriod(row_, std::move(given), *stamp, plan_.span_member,
                                          span.from, span.last);
        case PeriodSpanOfItem::unspanned:
            break;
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
            // The fallback serves only an absent value; one that is present but does not convert
            // is an error. From here on `read` is the slot really used, so errors and rounding
            // notices name the fallback's field.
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
            // An empty vector means that the dataset has no pivot and nothing is to be recorded. A
            // member set to NULL above stays false.
            if (!given.empty()) {
                given[target.member] = true;
            }
        }
    }
    return kOk;
}

// times[i] belongs to latest_slots[i], so an absent field leaves its own place at the default and
// the later ones do not move up. A date-time that does not parse fails the item, whereas IntegerOf
// just gives none for a value that is no whole number.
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

// The item's value into the column of its category.
Status ItemRows::AddPivotColumn(std::vector<bool>& given) {
    const PivotMapping& pivot = *plan_.mapping->pivot;
    const ItemValue& category = ValueAt(plan_.category_slot);
    const ItemValue& value = ValueAt(plan_.value_slot);
    // With either one absent there is no column to fill, but Add goes on with the row. Tested
    // before the shapes, so that a null is not reported as a mismatch.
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
    // A category without a column is reported and does not fail the item; its row goes on without
    // a pivot value.
    notices_.dropped_category(category.text);
    return kOk;
}

}  // namespace tarnwick
