/*
 * Declares the national outturn datasets (generation by fuel, frequency, demand, temperature)
 * together with the system warnings and the demand control instructions, as plain data with no
 * logic. For one settlement date, the endpoint decides which items are asked for, the columns turn
 * their JSON fields into typed values, the key decides which items share a row, and the revision
 * decides which of those stays. The function holds no state and sends no request: it hands back a
 * fresh vector, which JoinFamilies moves into the program's one list. The using-enum lines let the
 * tables write text or publish_window without a prefix.
 */
#include "model/native/endpoint_forms.hpp"
#include "model/native/native_families.hpp"

namespace tarnwick {
namespace {

using enum NativeType;
using enum InsightsQuery;

}  // namespace

// Members must stand in the order their struct declares them, because C++20 designated
// initializers accept no other; one left out takes its default. So FREQ and SYSWARN, which give no
// revision, let the latest load replace a row, and a column without a fourth value does not take
// NULL. Key and revision name the snake_case column, not the JSON field: when a column is renamed,
// its name has to change there too, and the compiler cannot notice that two strings differ. The
// codes, summaries and column names are views of string literals, which live as long as the
// program.
std::vector<NativeDataset> OutturnNativeDatasets() {
    // FUELINST and FUELHH share their columns but not their key. A half hour holds six 5-minute
    // values, so FUELINST is keyed by start_time: one fuel at 10:00 and 10:05 gives two rows.
    // FUELHH is keyed by date and period: period 20 published at 10:00 and again at 10:05 stays
    // one row, with the later figure. DCI has revision_number in its key, so revisions 1 and 2 of
    // a message both stay, and publish_time orders repeats of one revision. The legacy name
    // INDOITSDO means both INDO and ITSDO; the legacy name TEMP means TEMPERATURE, not the dataset
    // coded TEMP.
    return {
        {
            .code = "FUELINST",
            .summary = "Generation outturn (MW, 5-minute average) by fuel type",
            // Asked by settlement date for a day; followed by what each 5-minute
            // publication adds.
            .endpoint = {.path = "/datasets/FUELINST/stream",
                         .query = settlement_dates,
                         .takes_format = false,
                         .follow = FollowPoll::publication_time},
            .columns =
                {
                    {"dataset", "dataset", text, true},
                    {"publishTime", "publish_time", timestamptz, true},
                    {"startTime", "start_time", timestamptz, true},
                    {"settlementDate", "settlement_date", date, true},
                    {"settlementPeriod", "settlement_period", smallint, true},
                    {"fuelType", "fuel_type", text, true},
                    {"generation", "generation", bigint, true},
                },
            .key = {{"start_time"}, {"fuel_type"}},
            .revision = {{"publish_time"}},
            .legacy_services = {"FUELINST"},
        },
        {
            .code = "FUELHH",
            .summary = "Half-hourly generation outturn (MW) by fuel type",
            // Asked by settlement date for a day; followed by what each 5-minute
            // publication adds.
            .endpoint = {.path = "/datasets/FUELHH/stream",
                         .query = settlement_dates,
                         .takes_format = false,
                         .follow = FollowPoll::publication_time},
            .columns =
                {
                    {"dataset", "dataset", text, true},
                    {"publishTime", "publish_time", timestamptz, true},
                    {"startTime", "start_time", timestamptz, true},
                    {"settlementDate", "settlement_date", date, true},
                    {"settlementPeriod", "settlement_period", smallint, true},
                    {"fuelType", "fuel_type", text, true},
                    {"generation", "generation", bigint, true},
                },
            .key = {{"settlement_date"}, {"settlement_period"}, {"fuel_type"}},
            .revision = {{"publish_time"}},
            .legacy_services = {"FUELHH"},
        },
        {
            .code = "FREQ",
            .summary = "System frequency at 15-second spot times",
            .endpoint = {.path = "/datasets/FREQ/stream",
                         .query = measurement_window,
                         .takes_format = false},
            .columns =
                {
                    {"dataset", "dataset", text, true},
                    {"measurementTime", "measurement_time", timestamptz},
                    {"frequency", "frequency", float8},
                },
            .key = {{"measurement_time"}},
            .legacy_services = {"FREQ"},
        },
        {
            .code = "INDO",
            .summary = "Initial national demand outturn (MW) per settlement period",
            .endpoint = {.path = "/datasets/INDO",
                         .query = publish_window,
                         .reaches_next_day = true},
            .columns =
                {
                    {"dataset", "dataset", text, true},
                    {"publishTime", "publish_time", timestamptz, true},
                    {"startTime", "start_time", timestamptz},
                    {"settlementDate", "settlement_date", date},
                    {"settlementPeriod", "settlement_period", smallint},
                    {"demand", "demand", bigint, true},
                },
            .key = {{"settlement_date"}, {"settlement_period"}},
            .revision = {{"publish_time"}},
            .legacy_services = {"INDOITSDO"},
        },
        {
            .code = "ITSDO",
            .summary = "Initial transmission system demand outturn (MW) per period",
            .endpoint = {.path = "/datasets/ITSDO",
                         .query = publish_window,
                         .reaches_next_day = true},
            .columns =
                {
                    {"dataset", "dataset", text, true},
                    {"publishTime", "publish_time", timestamptz},
                    {"startTime", "start_time", timestamptz},
                    {"settlementDate", "settlement_date", date},
                    {"settlementPeriod", "settlement_period", smallint},
                    {"demand", "demand", bigint, true},
                },
            .key = {{"settlement_date"}, {"settlement_period"}},
            .revision = {{"publish_time"}},
            .legacy_services = {"INDOITSDO"},
        },
        {
            .code = "INDOD",
            .summary = "Initial national demand outturn per day (MWh)",
            .endpoint = OutturnStream("/datasets/INDOD/stream"),
            .columns =
                {
                    {"dataset", "dataset", text, true},
                    {"publishTime", "publish_time", timestamptz},
                    {"settlementDate", "settlement_date", date},
                    {"demand", "demand", bigint, true},
                },
            .key = {{"settlement_date"}},
            .revision = {{"publish_time"}},
            .legacy_services = {"DEVINDOD"},
        },
        {
            .code = "TEMP",
            .summary = "Daily GB temperature (average at midday of 6 weather stations)",
            .endpoint = {.path = "/datasets/TEMP", .query = publish_window},
            .columns =
                {
                    {"dataset", "dataset", text, true},
                    {"measurementDate", "measurement_date", date},
                    {"publishTime", "publish_time", timestamptz},
                    {"temperature", "temperature", float8, true},
                },
            .key = {{"measurement_date"}},
            .revision = {{"publish_time"}},
        },
        // TEMP lacks the reference temperatures. Whether `to` is included is not
        // documented: the window reaches D+1, whose row is stored too.
        {
            .code = "TEMPERATURE",
            .summary = "Daily GB temperature with the low, normal and high reference",
            .endpoint = {.path = "/temperature", .query = dates},
            .columns =
                {
                    {"measurementDate", "measurement_date", date},
                    {"publishTime", "publish_time", timestamptz, true},
                    {"temperature", "temperature", float8, true},
                    {"temperatureReferenceAverage", "temperature_reference_average", float8, true},
                    {"temperatureReferenceHigh", "temperature_reference_high", float8, true},
                    {"temperatureReferenceLow", "temperature_reference_low", float8, true},
                },
            .key = {{"measurement_date"}},
            .revision = {{"publish_time"}},
            .legacy_services = {"TEMP"},
        },
        // Two warnings may share a publish time: the text tells them apart.
        {
            .code = "SYSWARN",
            .summary = "System warnings: free text with its publication time",
            .endpoint = PublishStream("/datasets/SYSWARN/stream"),
            .columns =
                {
                    {"dataset", "dataset", text, true},
                    {"publishTime", "publish_time", timestamptz, true},
                    {"warningText", "warning_text", text, true},
                },
            .key = {{"publish_time"}, {.column = "warning_text", .hashed = true}},
            .legacy_services = {"SYSWARN"},
        },
        {
            .code = "DCI",
            .summary = "Demand control instructions to distribution network operators",
            .endpoint = PublishStream("/datasets/DCI/stream"),
            .columns =
                {
                    {"dataset", "dataset", text, true},
                    {"mRID", "m_rid", text, true},
                    {"revisionNumber", "revision_number", integer},
                    {"publishTime", "publish_time", timestamptz, true},
                    {"publishingPeriodCommencingTime", "publishing_period_commencing_time",
                     timestamptz},
                    {"affectedDso", "affected_dso", text, true},
                    {"demandControlId", "demand_control_id", text, true},
                    {"instructionSequence", "instruction_sequence", integer},
                    {"demandControlEventFlag", "demand_control_event_flag", text},
                    {"timeFrom", "time_from", timestamptz},
                    {"timeTo", "time_to", timestamptz, true},
                    {"volume", "volume", float8},
                    {"systemManagementActionFlag", "system_management_action_flag", text, true},
                    {"amendmentFlag", "amendment_flag", text, true},
                },
            .key = {{"m_rid"}, {"revision_number"}, {"instruction_sequence"}},
            .revision = {{"publish_time"}},
        },
    };
}

}  // namespace tarnwick
