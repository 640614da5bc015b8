/*
 * Keeps the rows of one settlement date by comparing dates as text: the wanted date is written
 * once with DateText and matched against what DateOf reads from each row.
 */
#include "transformation/insights_kept_date.hpp"

#include <fmt/format.h>

#include "model/time/date_text.hpp"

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
    // A NULL or a value of another type gives empty text, which equals no written date, so its row
    // is left out.
    return {};
}

}  // namespace

Status KeepSettlementDate(std::string_view message, std::optional<std::size_t> member,
                          std::chrono::sys_days date, LayoutRows& read) {
    if (!member) {
        return Error(fmt::format("Insights dataset {}: its items carry no settlement date to keep",
                                 message));
    }
    const std::string kept = DateText(std::chrono::year_month_day{date});
    read.rows.KeepIf([&](const Row& row) { return DateOf(row.values[*member]) == kept; });
    return kOk;
}

}  // namespace tarnwick
