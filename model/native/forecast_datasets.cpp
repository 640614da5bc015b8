/*
 * Declares the demand, generation, margin and wind forecasts as constant table entries, each with
 * its endpoint, typed columns, key and any legacy services. Every dataset is asked for by
 * publication window from a stream path, so loading a day brings in what was published then,
 * whatever dates the forecasts are for. The entries fall into a few shapes: per settlement period
 * and boundary, per day, per week, and two of their own at the end. Within a shape they differ
 * mainly in the name of the value column, such as `demand`, `surplus` or `margin`, so a change to
 * one usually concerns its siblings.
 */
#include <chrono>

#include "model/native/endpoint_forms.hpp"
#include "model/native/native_families.hpp"

namespace tarnwick {
namespace {

using enum NativeType;
using enum InsightsQuery;

}  // namespace

// Every key opens with `publish_time` and no entry names a revision, so successive forecasts for
// the same target are kept side by side: a day forecast on Monday and again on Tuesday makes two
// NDFD rows. The rest of the key names the target. The first six sets need `boundary` too, since
// one publication gives a figure per boundary for the same period. Weekly sets pair `week` with
// `year`, as 2-156 weeks ahead passes the same week number more than once. WINDFOR has no
// settlement columns, so its hourly `start_time` does that work.
std::vector<NativeDataset> ForecastNativeDatasets() {
    // Several datasets can name one legacy service: NDF, TSDF, INDDEM and INDGEN all name
    // FORDAYDEM, the four daily sets DEMMF2T14D and the four weekly ones DEMMF2T52W, while LOLPDRM
    // and WINDFOR name none. LOLPDRM is the one entry that writes its endpoint out, because
    // PublishStream has no window limit to set; at 12 hours a window, a 24-hour day takes at least
    // two. Its key leaves out `publishing_period_commencing_time` and `start_time`, so two items
    // that differ only in those would share a key. Its two values are float8, where the other
    // forecasts hold whole numbers as bigint.
    return {
        {
            .code = "NDF",
            .summary = "National demand forecast, day and day-ahead, per period and boundary",
            .endpoint = PublishStream("/datasets/NDF/stream"),
            .columns =
                {
                    {"dataset", "dataset", text, true},
                    {"demand", "demand", bigint, true},
                    {"publishTime", "publish_time", timestamptz},
                    {"startTime", "start_time", timestamptz},
                    {"settlementDate", "settlement_date", date},
                    {"settlementPeriod", "settlement_period", smallint},
                    {"boundary", "boundary", text, true},
                },
            .key = {{"publish_time"}, {"settlement_date"}, {"settlement_period"}, {"boundary"}},
            .legacy_services = {"FORDAYDEM"},
        },
        {
            .code = "TSDF",
            .summary = "Transmission demand forecast, day and day-ahead, per period and boundary",
            .endpoint = PublishStream("/datasets/TSDF/stream"),
            .columns =
                {
                    {"dataset", "dataset", text, true},
                    {"demand", "demand", bigint, true},
                    {"publishTime", "publish_time", timestamptz},
                    {"startTime", "start_time", timestamptz},
                    {"settlementDate", "settlement_date", date},
                    {"settlementPeriod", "settlement_period", smallint},
                    {"boundary", "boundary", text, true},
                },
            .key = {{"publish_time"}, {"settlement_date"}, {"settlement_period"}, {"boundary"}},
            .legacy_services = {"FORDAYDEM"},
        },
        {
            .code = "INDDEM",
            .summary = "Indicated demand forecast, day and day-ahead, per period and boundary",
            .endpoint = PublishStream("/datasets/INDDEM/stream"),
            .columns =
                {
                    {"dataset", "dataset", text, true},
                    {"demand", "demand", bigint, true},
                    {"publishTime", "publish_time", timestamptz},
                    {"startTime", "start_time", timestamptz},
                    {"settlementDate", "settlement_date", date},
                    {"settlementPeriod", "settlement_period", smallint},
                    {"boundary", "boundary", text, true},
                },
            .key = {{"publish_time"}, {"settlement_date"}, {"settlement_period"}, {"boundary"}},
            .legacy_services = {"FORDAYDEM"},
        },
        {
            .code = "INDGEN",
            .summary = "Indicated generation forecast, day and day-ahead, per period and boundary",
            .endpoint = PublishStream("/datasets/INDGEN/stream"),
            .columns =
                {
                    {"dataset", "dataset", text, true},
                    {"generation", "generation", bigint, true},
                    {"publishTime", "publish_time", timestamptz},
                    {"startTime", "start_time", timestamptz},
                    {"settlementDate", "settlement_date", date},
                    {"settlementPeriod", "settlement_period", smallint},
                    {"boundary", "boundary", text, true},
                },
            .key = {{"publish_time"}, {"settlement_date"}, {"settlement_period"}, {"boundary"}},
            .legacy_services = {"FORDAYDEM"},
        },
        {
            .code = "IMBALNGC",
            .summary = "Indicated imbalance forecast, day and day-ahead, per period and boundary",
            .endpoint = PublishStream("/datasets/IMBALNGC/stream"),
            .columns =
                {
                    {"dataset", "dataset", text, true},
                    {"imbalance", "imbalance", bigint, true},
                    {"publishTime", "publish_time", timestamptz},
                    {"startTime", "start_time", timestamptz},
                    {"settlementDate", "settlement_date", date},
                    {"settlementPeriod", "settlement_period", smallint},
                    {"boundary", "boundary", text, true},
                },
            .key = {{"publish_time"}, {"settlement_date"}, {"settlement_period"}, {"boundary"}},
            .legacy_services = {"MELIMBALNGC"},
        },
        {
            .code = "MELNGC",
            .summary = "Indicated margin forecast, day and day-ahead, per period and boundary",
            .endpoint = PublishStream("/datasets/MELNGC/stream"),
            .columns =
                {
                    {"dataset", "dataset", text, true},
                    {"margin", "margin", bigint, true},
                    {"publishTime", "publish_time", timestamptz},
                    {"startTime", "start_time", timestamptz},
                    {"settlementDate", "settlement_date", date},
                    {"settlementPeriod", "settlement_period", smallint},
                    {"boundary", "boundary", text, true},
                },
            .key = {{"publish_time"}, {"settlement_date"}, {"settlement_period"}, {"boundary"}},
            .legacy_services = {"MELIMBALNGC"},
        },
        {
            .code = "NDFD",
            .summary = "National demand forecast 2-14 days ahead (MW per day)",
            .endpoint = PublishStream("/datasets/NDFD/stream"),
            .columns =
                {
                    {"dataset", "dataset", text, true},
                    {"publishTime", "publish_time", timestamptz},
                    {"forecastDate", "forecast_date", date},
                    {"demand", "demand", bigint, true},
                },
            .key = {{"publish_time"}, {"forecast_date"}},
            .legacy_services = {"DEMMF2T14D"},
        },
        {
            .code = "TSDFD",
            .summary = "Transmission system demand forecast 2-14 days ahead (MW per day)",
            .endpoint = PublishStream("/datasets/TSDFD/stream"),
            .columns =
                {
                    {"dataset", "dataset", text, true},
                    {"publishTime", "publish_time", timestamptz},
                    {"forecastDate", "forecast_date", date},
                    {"demand", "demand", bigint, true},
                },
            .key = {{"publish_time"}, {"forecast_date"}},
            .legacy_services = {"DEMMF2T14D"},
        },
        {
            .code = "NDFW",
            .summary = "National demand forecast 2-52 weeks ahead (MW per week)",
            .endpoint = PublishStream("/datasets/NDFW/stream"),
            .columns =
                {
                    {"dataset", "dataset", text, true},
                    {"publishTime", "publish_time", timestamptz},
                    {"year", "year", integer},
                    {"week", "week", integer},
                    {"demand", "demand", bigint, true},
                },
            .key = {{"publish_time"}, {"year"}, {"week"}},
            .legacy_services = {"DEMMF2T52W"},
        },
        {
            .code = "TSDFW",
            .summary = "Transmission system demand forecast 2-52 weeks ahead (MW per week)",
            .endpoint = PublishStream("/datasets/TSDFW/stream"),
            .columns =
                {
                    {"dataset", "dataset", text, true},
                    {"publishTime", "publish_time", timestamptz},
                    {"year", "year", integer},
                    {"week", "week", integer},
                    {"demand", "demand", bigint, true},
                },
            .key = {{"publish_time"}, {"year"}, {"week"}},
            .legacy_services = {"DEMMF2T52W"},
        },
        {
            .code = "OCNMFD",
            .summary = "Demand surplus forecast 2-14 days ahead (daily peak), hourly",
            .endpoint = PublishStream("/datasets/OCNMFD/stream"),
            .columns =
                {
                    {"dataset", "dataset", text, true},
                    {"publishTime", "publish_time", timestamptz},
                    {"forecastDate", "forecast_date", date},
                    {"surplus", "surplus", bigint, true},
                },
            .key = {{"publish_time"}, {"forecast_date"}},
            .legacy_services = {"DEMMF2T14D"},
        },
        {
            .code = "OCNMFD2",
            .summary = "Generating plant margin forecast 2-14 days ahead (daily peak), hourly",
            .endpoint = PublishStream("/datasets/OCNMFD2/stream"),
            .columns =
                {
                    {"dataset", "dataset", text, true},
                    {"publishTime", "publish_time", timestamptz},
                    {"forecastDate", "forecast_date", date},
                    {"margin", "margin", bigint, true},
                },
            .key = {{"publish_time"}, {"forecast_date"}},
            .legacy_services = {"DEMMF2T14D"},
        },
        {
            .code = "OCNMF3Y",
            .summary = "Demand surplus forecast 2-156 weeks ahead (weekly peak), hourly",
            .endpoint = PublishStream("/datasets/OCNMF3Y/stream"),
            .columns =
                {
                    {"dataset", "dataset", text, true},
                    {"publishTime", "publish_time", timestamptz},
                    {"week", "week", integer},
                    {"year", "year", integer},
                    {"surplus", "surplus", bigint, true},
                },
            .key = {{"publish_time"}, {"year"}, {"week"}},
            .legacy_services = {"DEMMF2T52W"},
        },
        {
            .code = "OCNMF3Y2",
            .summary = "Generating plant margin forecast 2-156 weeks ahead (weekly peak), hourly",
            .endpoint = PublishStream("/datasets/OCNMF3Y2/stream"),
            .columns =
                {
                    {"dataset", "dataset", text, true},
                    {"publishTime", "publish_time", timestamptz},
                    {"week", "week", integer},
                    {"year", "year", integer},
                    {"margin", "margin", bigint, true},
                },
            .key = {{"publish_time"}, {"year"}, {"week"}},
            .legacy_services = {"DEMMF2T52W"},
        },
        // Items carry "dataset": "LOLPDM". The API refuses windows over 12 hours.
        {
            .code = "LOLPDRM",
            .summary = "Loss-of-load probability and de-rated margin forecasts per period",
            .endpoint = {.path = "/datasets/LOLPDRM/stream",
                         .query = publish_window,
                         .window_limit = std::chrono::hours{12},
                         .takes_format = false},
            .columns =
                {
                    {"dataset", "dataset", text, true},
                    {"publishTime", "publish_time", timestamptz},
                    {"publishingPeriodCommencingTime", "publishing_period_commencing_time",
                     timestamptz},
                    {"startTime", "start_time", timestamptz},
                    {"settlementDate", "settlement_date", date},
                    {"settlementPeriod", "settlement_period", smallint},
                    {"lossOfLoadProbability", "loss_of_load_probability", float8, true},
                    {"deratedMargin", "derated_margin", float8, true},
                },
            .key = {{"publish_time"}, {"settlement_date"}, {"settlement_period"}},
        },
        {
            .code = "WINDFOR",
            .summary = "Wind generation forecast (MW) per hour, every publication",
            .endpoint = PublishStream("/datasets/WINDFOR/stream"),
            .columns =
                {
                    {"dataset", "dataset", text, true},
                    {"publishTime", "publish_time", timestamptz},
                    {"startTime", "start_time", timestamptz},
                    {"generation", "generation", bigint, true},
                },
            .key = {{"publish_time"}, {"start_time"}},
        },
    };
}

}  // namespace tarnwick
