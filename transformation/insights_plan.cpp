/*
 * Joins a dataset's catalogue mapping with its record layout, turning the names of fields and
 * members into indices that the reading of an answer can use directly. MakeInsightsPlan finds
 * both, prepares the starting row, then gives slots to the fields to be read: the mapped ones with
 * their fallbacks, those that choose between items, and last the pivot's two. A reader sizes its
 * item values by the number of slots, so the plan must be complete before it is used. A mapped
 * member that the layout lacks ends the work with an error.
 */
#include "transformation/insights_plan.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "model/member_value.hpp"
#include "model/record_decoder.hpp"
#include "model/registry.hpp"

namespace tarnwick {
namespace {

// The slot of a field, added without targets when the item field fills no member of its own.
int ReadSlot(InsightsPlan& plan, std::string_view field) {
    // A field that is both mapped and used to choose between items gets one slot for both uses.
    // Slots are only ever appended, so an index given out earlier stays right, while a reference
    // into plan.slots may not survive the call.
    int slot = plan.SlotOf(field);
    if (slot < 0) {
        plan.slots.push_back({field, {}});
        slot = static_cast<int>(plan.slots.size() - 1);
    }
    return slot;
}

// The index of the member with the legacy key, or an error naming the layout and key.
Result<std::size_t> MemberIndex(const Layout& layout, std::string_view key) {
    for (std::size_t i = 0; i < layout.members.size(); ++i) {
        if (layout.members[i].source_key == key) {
            return i;
        }
    }
    return Error(fmt::format("{} has no member {}", layout.name, key));
}

// Every row starts with every member at its zero value, the record type in the member its key
// reaches, and "Y" in the active flag where the layout has one.
Status SetFirstRow(InsightsPlan& plan) {
    const Layout& layout = *plan.layout;
    plan.first_row = ZeroRow(layout);
    auto set = [&](std::string_view key, std::string_view text) -> Status {
        const int member = MatchMember(layout, key);
        // A layout without a member for the key is no error: the text is simply not stored.
        if (member < 0) {
            return kOk;
        }
        const std::size_t index = static_cast<std::size_t>(member);
        return StoreMemberText(layout.members[index], text, plan.first_row.values[index]);
    };
    if (Status typed = set("recordType", layout.name); !typed) {
        return typed;
    }
    // The exact key must be among the layout's own before MatchMember is asked, so "Y" is stored
    // only where the layout itself names an activeFlag.
    if (std::ranges::find(layout.members, std::string_view{"activeFlag"}, &Member::source_key) !=
        layout.members.end()) {
        return set("activeFlag", "Y");
    }
    return kOk;
}

// The member that the mapping fills from its kept date field.
std::optional<std::size_t> KeptDateMember(const InsightsMapping& mapping, const Layout& layout) {
    // Two lookups in turn: the item field's name gives its legacy key, and that key gives the
    // member. If either finds nothing the result is empty rather than an error, and making the
    // plan goes on.
    const auto field =
        std::ranges::find(mapping.fields, mapping.kept_date_field, &FieldMapping::field);
    if (field == mapping.fields.end()) {
        return std::nullopt;
    }
    const auto member = std::ranges::find(layout.members, field->legacy_key, &Member::source_key);
    if (member == layout.members.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(member - layout.members.begin());
}

// The fields that decide which item wins a row, and those that choose the items kept.
Status PlanChoices(InsightsPlan& plan, std::string_view message) {
    const InsightsMapping& mapping = *plan.mapping;
    // ItemStamp holds its times in an array of kMostLatestFields, so a longer list would have no
    // room there.
    if (mapping.latest_wins.size() > kMostLatestFields) {
        return Error(fmt::format("{} names more than {} fields whose latest wins", message,
                                 kMostLatestFields));
    }
    for (std::string_view field : mapping.latest_wins) {
        plan.latest_slots.push_back(ReadSlot(plan, field));
    }
    if (!mapping.highest_wins.empty()) {
        plan.highest_slot = ReadSlot(plan, mapping.highest_wins);
    }
    if (const std::optional<WeeksAhead>& weeks = mapping.weeks_ahead) {
        plan.publish_slot = ReadSlot(plan, weeks->publish_field);
        plan.year_slot = ReadSlot(plan, weeks->year_field);
        plan.week_slot = ReadSlot(plan, weeks->week_field);
    }
    if (const std::optional<PeriodSpan>& span = mapping.period_span) {
        Result<std::size_t> member = MemberIndex(*plan.layout, span->legacy_key);
        if (!member) {
            return member.error();
        }
        // The period's member is found by its key because KeepEachPeriod writes it once for each
        // period. The four fields need slots even when they fill no member, since an item's value
        // is kept only for a field with a slot.
        plan.span_member = *member;
        plan.span_from_slot = ReadSlot(plan, span->from_field);
        plan.span_to_slot = ReadSlot(plan, span->to_field);
        plan.span_date_slot = ReadSlot(plan, span->date_field);
        plan.span_end_time_slot = ReadSlot(plan, span->end_time_field);
    }
    return kOk;
}

}  // namespace

int InsightsPlan::SlotOf(std::string_view field) const {
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].field == field) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The plan points at the catalogue's mapping and layout instead of copying them, so both must
// outlive it. `message` is used only for the lookup and in error texts.
Result<InsightsPlan> MakeInsightsPlan(std::string_view message) {
    InsightsPlan plan;
    const InsightsDataset* dataset = FindInsightsDataset(message);
    if (dataset == nullptr) {
        return Error(fmt::format("{} has no Insights dataset", message));
    }
    plan.mapping = &dataset->mapping;
    plan.layout = FindLayout(plan.mapping->record_type);
    if (plan.layout == nullptr) {
        return Error(fmt::format("{} has no record layout", plan.mapping->record_type));
    }
    const Layout& layout = *plan.layout;
    if (Status set = SetFirstRow(plan); !set) {
        return set.error();
    }
    for (const FieldMapping& field : plan.mapping->fields) {
        Result<std::size_t> member = MemberIndex(layout, field.legacy_key);
        if (!member) {
            return member.error();
        }
        // The slot is held as an index, not a reference, because the next call may append the
        // fallback's slot and move the whole vector.
        const int slot = ReadSlot(plan, field.field);
        const int fallback =
            field.fallback_field.empty() ? -1 : ReadSlot(plan, field.fallback_field);
        // A field mapped to two members has one slot with two targets, so one value from the item
        // serves both. A fallback of -1 means that no other field is read in its place.
        plan.slots[static_cast<std::size_t>(slot)].targets.push_back(
            {*member, field.conversion, fallback});
    }
    if (Status chosen = PlanChoices(plan, message); !chosen) {
        return chosen.error();
    }
    if (const std::optional<PivotMapping>& pivot = plan.mapping->pivot) {
        // These two slots have no targets: the member to fill depends on the category that the
        // item brings, which category_columns pairs with a member.
        plan.slots.push_back({pivot->category_field, {}});
        plan.category_slot = static_cast<int>(plan.slots.size() - 1);
        plan.slots.push_back({pivot->value_field, {}});
        plan.value_slot = static_cast<int>(plan.slots.size() - 1);
        for (const FieldMapping& column : pivot->columns) {
            Result<std::size_t> member = MemberIndex(layout, column.legacy_key);
            if (!member) {
                return member.error();
            }
            plan.category_columns.push_back({column.field, *member});
        }
    }
    plan.kept_date_member = KeptDateMember(*plan.mapping, layout);
    return plan;
}

}  // namespace tarnwick
