/*
 * Cuts the rows of one response down to a single settlement date. The dataset's mapping names the
 * item field holding the date, that field's legacy key finds the layout member, and each row's
 * value there is compared as text with the wanted date. Without such a member the call fails
 * before touching the rows.
 */
#include "transformation/unmarshal/insights_kept_date.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "model/insights_dataset.hpp"
#include "utils/time/date_text.hpp"

namespace tarnwick {

namespace {

// A settlement date as a member holds it, written as the legacy API wrote dates.
std::string DateOf(const FieldValue& value) {
    if (const auto* date = std::get_if<ElexonDate>(&value)) {
        return date->Value();
    }
    if (const auto* text = std::get_if<std::string>(&value)) {
        return *text;
    }
    // Null or another kind gives empty text, which equals no written date, so such a row is not
    // kept.
    return {};
}

}  // namespace

Status KeepSettlementDate(std::string_view message, std::chrono::sys_days date, LayoutRows& read) {
    const InsightsDataset* dataset = FindInsightsDataset(message);
    const FieldMapping* field = nullptr;
    if (dataset != nullptr) {
        const std::vector<FieldMapping>& fields = dataset->mapping.fields;
        auto found =
            std::ranges::find(fields, dataset->mapping.kept_date_field, &FieldMapping::field);
        field = found == fields.end() ? nullptr : &*found;
    }
    const auto member =
        field == nullptr
            ? read.layout->members.end()
            : std::ranges::find(read.layout->members, field->legacy_key, &Member::source_key);
    // An unknown message, an unmapped date field and a key absent from the layout all end here.
    if (member == read.layout->members.end()) {
        return Error(fmt::format("Insights dataset {}: its items carry no settlement date to keep",
                                 message));
    }
    const std::string kept = DateText(date);
    const auto index = static_cast<std::size_t>(member - read.layout->members.begin());
    read.rows.KeepIf([&](const Row& row) { return DateOf(row.values[index]) == kept; });
    return kOk;
}

}  // namespace tarnwick
