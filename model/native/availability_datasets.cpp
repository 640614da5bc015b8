/*
 * Declares the generation availability datasets, 2-14 days and 2-156 weeks ahead, each by fuel
 * type, nationally and per BM unit. An entry ties together where the data is fetched, how each
 * source key becomes a typed column, which columns identify a row, and which legacy services it
 * relates to. The data is all constant: nothing is fetched or checked here, and the function only
 * hands the table to its caller. The `using enum` lines let the entries write `text`, `date` or
 * `publish_window` without their enum's name, also outside the unnamed namespace.
 */
#include <chrono>

#include "model/native/endpoint_forms.hpp"
#include "model/native/native_families.hpp"

namespace tarnwick {
namespace {

using enum NativeType;
using enum InsightsQuery;

}  // namespace

// Builds a new vector on each call, which the caller then owns. In every key the publication time
// comes first, so a later forecast for the same day is a row of its own beside the earlier one.
// The weekly sets need the year as well as the week: 156 weeks are three times 52, so one
// publication can hold the same week number for several years, and those rows would otherwise
// share a key. Keys name the stored columns, such as `calendar_week_number`, not the source keys.
std::vector<NativeDataset> AvailabilityNativeDatasets() {
    // Designated initialisers must follow the order in which the struct declares its members, and
    // a member left out takes its default; the national sets, for example, name no legacy service.
    // The fuel type and national sets use the plain dataset path, while the BM-unit sets use a
    // stream path and turn `takes_format` off. UOU2T14D spells its endpoint out because
    // PublishStream sets no window limit; at 4 hours a window, a full 24-hour day takes at least
    // six. The two BM-unit sets differ in their period columns too: `forecast_date` in one, `week`
    // and `year` in the other.
    return {
        {
            .code = "FOU2T14D",
            .summary = "Generation availability 2-14 days ahead by fuel type and interconnector",
            .endpoint = {.path = "/datasets/FOU2T14D", .query = publish_window},
            .columns =
                {
                    {"dataset", "dataset", text, true},
                    {"fuelType", "fuel_type", text, true},
                    {"publishTime", "publish_time", timestamptz, true},
                    {"systemZone", "system_zone", text, true},
                    {"forecastDate", "forecast_date", date},
                    {"forecastDateTimezone", "forecast_date_timezone", text, true},
                    {"outputUsable", "output_usable", bigint, true},
                    {"biddingZone", "bidding_zone", text, true},
                    {"interconnectorName", "interconnector_name", text, true},
                    {"interconnector", "interconnector", boolean},
                },
            .key = {{"publish_time"},
                    {"forecast_date"},
                    {"fuel_type"},
                    {"system_zone"},
                    {"bidding_zone"},
                    {"interconnector_name"}},
            .legacy_services = {"FOU2T14D"},
        },
        {
            .code = "FOU2T3YW",
            .summary = "Generation availability 2-156 weeks ahead by fuel type and interconnector",
            .endpoint = {.path = "/datasets/FOU2T3YW", .query = publish_window},
            .columns =
                {
                    {"dataset", "dataset", text, true},
                    {"fuelType", "fuel_type", text, true},
                    {"publishTime", "publish_time", timestamptz, true},
                    {"systemZone", "system_zone", text, true},
                    {"calendarWeekNumber", "calendar_week_number", integer, true},
                    {"year", "year", integer, true},
                    {"outputUsable", "output_usable", bigint, true},
                    {"biddingZone", "bidding_zone", text, true},
                    {"interconnectorName", "interconnector_name", text, true},
                    {"interconnector", "interconnector", boolean},
                },
            .key = {{"publish_time"},
                    {"year"},
                    {"calendar_week_number"},
                    {"fuel_type"},
                    {"system_zone"},
                    {"bidding_zone"},
                    {"interconnector_name"}},
            .legacy_services = {"FOU2T52W"},
        },
        {
            .code = "NOU2T14D",
            .summary = "National generation availability 2-14 days ahead (MW per day)",
            .endpoint = {.path = "/datasets/NOU2T14D", .query = publish_window},
            .columns =
                {
                    {"dataset", "dataset", text, true},
                    {"publishTime", "publish_time", timestamptz, true},
                    {"systemZone", "system_zone", text, true},
                    {"forecastDate", "forecast_date", date},
                    {"forecastDateTimezone", "forecast_date_timezone", text, true},
                    {"outputUsable", "output_usable", bigint, true},
                },
            .key = {{"publish_time"}, {"forecast_date"}, {"system_zone"}},
        },
        {
            .code = "NOU2T3YW",
            .summary = "National generation availability 2-156 weeks ahead (MW per week)",
            .endpoint = {.path = "/datasets/NOU2T3YW", .query = publish_window},
            .columns =
                {
                    {"dataset", "dataset", text, true},
                    {"publishTime", "publish_time", timestamptz, true},
                    {"systemZone", "system_zone", text, true},
                    {"calendarWeekNumber", "calendar_week_number", integer, true},
                    {"year", "year", integer, true},
                    {"outputUsable", "output_usable", bigint, true},
                },
            .key = {{"publish_time"}, {"year"}, {"calendar_week_number"}, {"system_zone"}},
        },
        // The API is reported to refuse windows over 4 hours.
        {
            .code = "UOU2T14D",
            .summary = "Generation availability 2-14 days ahead per BM unit",
            .endpoint = {.path = "/datasets/UOU2T14D/stream",
                         .query = publish_window,
                         .window_limit = std::chrono::hours{4},
                         .takes_format = false},
            .columns =
                {
                    {"dataset", "dataset", text, true},
                    {"fuelType", "fuel_type", text, true},
                    {"nationalGridBmUnit", "national_grid_bm_unit", text, true},
                    {"bmUnit", "bm_unit", text, true},
                    {"publishTime", "publish_time", timestamptz, true},
                    {"forecastDate", "forecast_date", date},
                    {"outputUsable", "output_usable", bigint, true},
                },
            .key = {{"publish_time"}, {"forecast_date"}, kUnitKey},
            .legacy_services = {"UOU2T14D"},
        },
        {
            .code = "UOU2T3YW",
            .summary = "Generation availability 2-156 weeks ahead per BM unit",
            .endpoint = PublishStream("/datasets/UOU2T3YW/stream"),
            .columns =
                {
                    {"dataset", "dataset", text, true},
                    {"fuelType", "fuel_type", text, true},
                    {"nationalGridBmUnit", "national_grid_bm_unit", text, true},
                    {"bmUnit", "bm_unit", text, true},
                    {"publishTime", "publish_time", timestamptz, true},
                    {"week", "week", integer, true},
                    {"year", "year", integer, true},
                    {"outputUsable", "output_usable", bigint, true},
                },
            .key = {{"publish_time"}, {"year"}, {"week"}, kUnitKey},
        },
    };
}

}  // namespace tarnwick
