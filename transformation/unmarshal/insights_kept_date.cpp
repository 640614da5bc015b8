#include "transformation/unmarshal/insights_kept_date.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "model/insights_dataset.hpp"
#include "utils/time/date_text.hpp"

namespace tarnwick {

Status KeepSettlementDate(std::string_view message, std::chrono::sys_days date,
                          std::vector<Record>& records) {
    const InsightsDataset* dataset = FindInsightsDataset(message);
    const FieldMapping* field = nullptr;
    if (dataset != nullptr) {
        const std::vector<FieldMapping>& fields = dataset->mapping.fields;
        auto found =
            std::ranges::find(fields, std::string_view{"settlementDate"}, &FieldMapping::field);
        field = found == fields.end() ? nullptr : &*found;
    }
    if (field == nullptr) {
        return Error(fmt::format("Insights dataset {}: its items carry no settlement date to keep",
                                 message));
    }
    const std::string kept = DateText(std::chrono::year_month_day{date});
    std::erase_if(records, [&](const Record& record) {
        auto found = record.find(field->legacy_key);
        return found == record.end() || !found->second.IsText() || found->second.Text() != kept;
    });
    return kOk;
}

}  // namespace tarnwick
