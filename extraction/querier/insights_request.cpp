/*
 * Holds a table of Insights endpoints by record type and builds an endpoint's requests for one
 * settlement date. A caller finds an entry with FindInsightsEndpoint and passes it to
 * InsightsRequests, which reads the query form, the window limit and the flags from it. Forms
 * asked by date-times take a window, split to the limit; the others take a single query from
 * DateQuery. The table is built at first use and not changed afterwards, so pointers to its
 * entries stay valid.
 */
#include "extraction/querier/insights_request.hpp"

#include <fmt/format.h>

#include "extraction/querier/insights_window.hpp"
#include "utils/time/date_text.hpp"
#include "utils/time/great_britain_clock.hpp"

namespace tarnwick {
namespace {

using enum InsightsQuery;
using std::chrono::hours;

// A fixed 24 hours, not a calendar day: the 25-hour date in autumn exceeds it, so an endpoint with
// this limit gets two requests for that date.
constexpr hours kDay{24};

// Members are filled by position, so the order here must follow the declaration of
// InsightsEndpoint.
InsightsEndpoint Limited(std::string_view message, std::string_view path, InsightsQuery query,
                         hours limit) {
    return {message, path, query, true, limit};
}

// For endpoints asked by settlement period whose requests must not carry format=json.
InsightsEndpoint Stream(std::string_view message, std::string_view path) {
    return {message, path, settlement_periods, false};
}

// The final true sets keeps_asked_date: a windowed form then also asks the day after, and its
// requests carry the asked date as kept_date. FUELINST and FUELHH are asked by settlement date, so
// only the second applies to them.
InsightsEndpoint Outturn(std::string_view message, std::string_view path, InsightsQuery query,
                         std::optional<hours> limit = std::nullopt) {
    return {message, path, query, true, limit, true};
}

// Entries in plain braces leave the members after the query form at their defaults. Limits of 7
// days and more do not split a window here, since one spans at most two dates; those of kDay can.
// A record type should appear once, as the lookup stops at the first match.
std::vector<InsightsEndpoint> BuildEndpoints() {
    return {
        {"BOD", "/datasets/BOD", settlement_periods},
        Stream("BOALF", "/datasets/BOALF/stream"),
        {"MILS", "/datasets/MILS", settlement_periods},
        {"MELS", "/datasets/MELS", settlement_periods},
        Stream("PN", "/datasets/PN/stream"),
        Stream("QPN", "/datasets/QPN/stream"),
        {"RURE", "/datasets/RURE", settlement_periods},
        {"RDRE", "/datasets/RDRE", settlement_periods},
        {"RURI", "/datasets/RURI", settlement_periods},
        {"NDZ", "/datasets/NDZ", settlement_periods},
        Stream("NTB", "/datasets/NTB/stream"),
        Stream("NTO", "/datasets/NTO/stream"),
        {"MZT", "/datasets/MZT", settlement_periods},
        {"MNZT", "/datasets/MNZT", settlement_periods},
        {"SEL", "/datasets/SEL", time_window},
        {"SIL", "/datasets/SIL", time_window},
        {"MDP", "/datasets/MDP", settlement_periods},
        {"MDV", "/datasets/MDV", settlement_periods},
        {"DISBSAD", "/datasets/DISBSAD", settlement_periods},
        {"NETBSAD", "/datasets/NETBSAD", settlement_periods},
        {"MID", "/datasets/MID", settlement_periods},
        Limited("FREQ", "/datasets/FREQ", measurement_window, kDay),
        Outturn("FUELINST", "/datasets/FUELINST", settlement_dates),
        Outturn("FUELHH", "/datasets/FUELHH", settlement_dates),
        {"SYSWARN", "/datasets/SYSWARN", publish_window},
        {"TEMP", "/temperature", dates},
        Outturn("INDO", "/datasets/INDO", publish_window),
        Outturn("ITSDO", "/datasets/ITSDO", publish_window),
        Outturn("INDOD", "/datasets/INDOD", publish_window, 731 * kDay),
        Limited("NDF", "/datasets/NDF", publish_window, kDay),
        Limited("TSDF", "/datasets/TSDF", publish_window, kDay),
        Limited("INDDEM", "/datasets/INDDEM", publish_window, kDay),
        Limited("INDGEN", "/datasets/INDGEN", publish_window, kDay),
        Limited("IMBALNGC", "/datasets/IMBALNGC", publish_window, kDay),
        Limited("MELNGC", "/datasets/MELNGC", publish_window, kDay),
        Limited("NDFD", "/datasets/NDFD", publish_window, 92 * kDay),
        Limited("TSDFD", "/datasets/TSDFD", publish_window, 92 * kDay),
        Limited("OCNMFD", "/datasets/OCNMFD", publish_window, 7 * kDay),
        Limited("OCNMFD2", "/datasets/OCNMFD2", publish_window, 7 * kDay),
        Limited("NDFW", "/datasets/NDFW", publish_window, 366 * kDay),
        Limited("TSDFW", "/datasets/TSDFW", publish_window, 366 * kDay),
        Limited("SOSO", "/datasets/SOSO", publish_window, kDay),
        {"FOU2T14D", "/datasets/FOU2T14D", publish_window},
        {"UOU2T14D", "/datasets/UOU2T14D", publish_window},
        Outturn("NONBM", "/datasets/NONBM", time_window),
        {"OCNMFW", "/forecast/surplus/weekly/history", published_by_end},
        {"OCNMFW2", "/forecast/margin/weekly/history", published_by_end},
    };
}

// The query's names of a window's two ends, or null for a query without a window.
const char* WindowNames(InsightsQuery query) {
    switch (query) {
        case measurement_window:
            return "measurementDateTimeFrom={}&measurementDateTimeTo={}";
        case publish_window:
            return "publishDateTimeFrom={}&publishDateTimeTo={}";
        case time_window:
            return "from={}&to={}";
        default:
            // Null sends InsightsRequests to DateQuery, so a new form with a window needs its case
            // here.
            return nullptr;
    }
}

std::string DateQuery(const InsightsEndpoint& endpoint, std::chrono::sys_days date) {
    const std::string day = DateText(std::chrono::year_month_day{date});
    switch (endpoint.query) {
        case settlement_periods:
            return fmt::format("from={}&to={}&settlementPeriodFrom=1&settlementPeriodTo=50", day,
                               day);
        case settlement_dates:
            return fmt::format("settlementDateFrom={}&settlementDateTo={}", day, day);
        case dates:
            return fmt::format("from={}&to={}", day, day);
        // For 2024-05-01 the time is 2024-05-01T23:00:00Z, the midnight that ends the date in
        // Great Britain.
        case published_by_end:
            return fmt::format("publishTime={}&range=52W",
                               InsightsTimeText(GreatBritainMidnight(date + std::chrono::days{1})));
        default:
            return {};
    }
}

}  // namespace

const std::vector<InsightsEndpoint>& InsightsEndpoints() {
    // A function-local static is initialised once, even when several threads arrive together.
    static const std::vector<InsightsEndpoint> endpoints = BuildEndpoints();
    return endpoints;
}

const InsightsEndpoint* FindInsightsEndpoint(std::string_view message) {
    for (const InsightsEndpoint& endpoint : InsightsEndpoints()) {
        // The match is exact, including case, and a caller must be ready for null.
        if (endpoint.message == message) {
            return &endpoint;
        }
    }
    return nullptr;
}

std::vector<InsightsRequest> InsightsRequests(const InsightsEndpoint& endpoint,
                                              std::chrono::sys_days settlementDate) {
    std::vector<std::string> queries;
    if (const char* names = WindowNames(endpoint.query)) {
        // With keeps_asked_date the window runs to the end of the next day, so items of the date
        // published a day late are still found: 2024-05-01 is asked from 2024-04-30T23:00:00Z to
        // 2024-05-02T23:00:00Z.
        const std::chrono::sys_days last =
            settlementDate + std::chrono::days{endpoint.keeps_asked_date ? 1 : 0};
        for (const InsightsWindow& part :
             SplitWindow(GreatBritainDays(settlementDate, last), endpoint.window_limit)) {
            queries.push_back(fmt::format(fmt::runtime(names), InsightsTimeText(part.from),
                                          InsightsTimeText(part.to)));
        }
    } else {
        queries.push_back(DateQuery(endpoint, settlementDate));
    }
    std::vector<InsightsRequest> requests;
    for (std::string& query : queries) {
        if (endpoint.takes_format) {
            // Each form used in the table yields a non-empty query, so the parameter can follow an
            // ampersand.
            query += "&format=json";
        }
        requests.push_back(
            {fmt::format("{}?{}", endpoint.path, query),
             endpoint.keeps_asked_date ? std::optional{settlementDate} : std::nullopt});
    }
    return requests;
}

}  // namespace tarnwick
