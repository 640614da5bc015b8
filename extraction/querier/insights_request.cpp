#include "extraction/querier/insights_request.hpp"

#include <fmt/format.h>

#include "utils/time/date_text.hpp"
#include "utils/time/great_britain_clock.hpp"

namespace tarnwick {
namespace {

using enum InsightsQuery;

std::vector<InsightsEndpoint> BuildEndpoints() {
    return {
        {"BOD", "/datasets/BOD", settlement_periods},
        {"BOALF", "/datasets/BOALF", settlement_periods},
        {"MILS", "/datasets/MILS", settlement_periods},
        {"MELS", "/datasets/MELS", settlement_periods},
        {"PN", "/datasets/PN/stream", settlement_periods_stream},
        {"QPN", "/datasets/QPN/stream", settlement_periods_stream},
        {"RURE", "/datasets/RURE", settlement_periods},
        {"RDRE", "/datasets/RDRE", settlement_periods},
        {"RURI", "/datasets/RURI", settlement_periods},
        {"NDZ", "/datasets/NDZ", settlement_periods},
        {"NTB", "/datasets/NTB", settlement_periods},
        {"NTO", "/datasets/NTO", settlement_periods},
        {"MZT", "/datasets/MZT", settlement_periods},
        {"MNZT", "/datasets/MNZT", settlement_periods},
        {"SEL", "/datasets/SEL", settlement_periods},
        {"SIL", "/datasets/SIL", settlement_periods},
        {"MDP", "/datasets/MDP", settlement_periods},
        {"MDV", "/datasets/MDV", settlement_periods},
        {"DISBSAD", "/datasets/DISBSAD", settlement_periods},
        {"NETBSAD", "/datasets/NETBSAD", settlement_periods},
        {"MID", "/datasets/MID", settlement_periods},
        {"FREQ", "/datasets/FREQ", measurement_window},
        {"FUELINST", "/datasets/FUELINST", settlement_dates},
        {"FUELHH", "/datasets/FUELHH", settlement_dates},
        {"SYSWARN", "/datasets/SYSWARN", publish_window},
        {"TEMP", "/datasets/TEMP", publish_window},
        {"INDO", "/datasets/INDO", publish_window},
        {"ITSDO", "/datasets/ITSDO", publish_window},
        {"INDOD", "/datasets/INDOD", publish_window},
        {"NDF", "/datasets/NDF", publish_window},
        {"TSDF", "/datasets/TSDF", publish_window},
        {"INDDEM", "/datasets/INDDEM", publish_window},
        {"INDGEN", "/datasets/INDGEN", publish_window},
        {"IMBALNGC", "/datasets/IMBALNGC", publish_window},
        {"MELNGC", "/datasets/MELNGC", publish_window},
        {"NDFD", "/datasets/NDFD", publish_window},
        {"TSDFD", "/datasets/TSDFD", publish_window},
        {"OCNMFD", "/datasets/OCNMFD", publish_window},
        {"OCNMFD2", "/datasets/OCNMFD2", publish_window},
        {"NDFW", "/datasets/NDFW", publish_window},
        {"TSDFW", "/datasets/TSDFW", publish_window},
        {"SOSO", "/datasets/SOSO", publish_window},
        {"FOU2T14D", "/datasets/FOU2T14D", publish_window},
        {"UOU2T14D", "/datasets/UOU2T14D", publish_window},
        {"NONBM", "/datasets/NONBM", from_to_window},
        {"OCNMFW", "/forecast/surplus/weekly", weekly_range},
        {"OCNMFW2", "/forecast/margin/weekly", weekly_range},
    };
}

}  // namespace

const std::vector<InsightsEndpoint>& InsightsEndpoints() {
    static const std::vector<InsightsEndpoint> endpoints = BuildEndpoints();
    return endpoints;
}

const InsightsEndpoint* FindInsightsEndpoint(std::string_view message) {
    for (const InsightsEndpoint& endpoint : InsightsEndpoints()) {
        if (endpoint.message == message) {
            return &endpoint;
        }
    }
    return nullptr;
}

std::string InsightsMidnightText(std::chrono::sys_days settlementDate) {
    using namespace std::chrono;
    const sys_seconds midnight = GreatBritainMidnight(settlementDate);
    const sys_days day = floor<days>(midnight);
    const hh_mm_ss time{midnight - day};
    return fmt::format("{}T{:02}:{:02}:{:02}Z", DateText(year_month_day{day}), time.hours().count(),
                       time.minutes().count(), time.seconds().count());
}

std::string InsightsTarget(const InsightsEndpoint& endpoint, std::chrono::sys_days settlementDate) {
    const std::string date = DateText(std::chrono::year_month_day{settlementDate});
    const std::string from = InsightsMidnightText(settlementDate);
    const std::string to = InsightsMidnightText(settlementDate + std::chrono::days{1});
    std::string query;
    switch (endpoint.query) {
        case settlement_periods:
        case settlement_periods_stream:
            query = fmt::format("from={}&to={}&settlementPeriodFrom=1&settlementPeriodTo=50", date,
                                date);
            break;
        case measurement_window:
            query = fmt::format("measurementDateTimeFrom={}&measurementDateTimeTo={}", from, to);
            break;
        case settlement_dates:
            query = fmt::format("settlementDateFrom={}&settlementDateTo={}", date, date);
            break;
        case publish_window:
            query = fmt::format("publishDateTimeFrom={}&publishDateTimeTo={}", from, to);
            break;
        case from_to_window:
            query = fmt::format("from={}&to={}", from, to);
            break;
        case weekly_range:
            query = "range=52W";
            break;
    }
    if (endpoint.query != settlement_periods_stream) {
        query += "&format=json";
    }
    return fmt::format("{}?{}", endpoint.path, query);
}

}  // namespace tarnwick
