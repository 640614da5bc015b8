/*
 * Declares two datasets that differ in how they relate to time: a stream of market messages asked
 * by publication window, and a register of units fetched whole. The messages keep a row per
 * revision, while the register keeps the state of its latest load, because it has no revision to
 * compare. Both are plain data returned by value and appended last when JoinFamilies builds the
 * program's list, so they also come last wherever that list is shown. The chrono header is needed
 * for the window limit of the message stream.
 */
#include <chrono>

#include "model/native/native_families.hpp"

namespace tarnwick {
namespace {

using enum NativeType;
using enum InsightsQuery;

}  // namespace

// Neither dataset has a legacy service name, so both are reached by their code. The register's
// path holds no {D} and path_only adds no query, so the request is the same whatever settlement
// date is asked, and its rows carry no date. Its capacities and loss factor are text columns,
// unlike the float8 capacities of REMIT, so SQL that compares or sums them has to cast first: as
// text, "90" sorts after "100".
std::vector<NativeDataset> ReferenceNativeDatasets() {
    // REMIT has revision_number in its key, so publish_time orders repeats of one revision only.
    // If revision 3 arrives with publish time 10:00 and again with 11:00, one row remains, with
    // the 11:00 content; revision 2 published at 12:00 gets its own row, and a query for the
    // current state must pick it by publish_time, not by the highest number. The 24-hour limit
    // matters on the day the clocks go back, which lasts 25 hours. In BMUNITS the inner braces
    // matter: the first key part is one value with a fallback column, the second is the EIC, so a
    // unit listed under two EICs keeps two rows.
    return {
        // The API refuses a 25-hour window and takes a 23-hour one: asked in parts.
        // A message may be sent again under the same revision number with changed content,
        // and a lower revision may follow a higher one: the latest publication wins.
        {
            .code = "REMIT",
            .summary = "REMIT inside-information messages, every revision",
            .endpoint = {.path = "/datasets/REMIT/stream",
                         .query = publish_window,
                         .window_limit = std::chrono::hours{24},
                         .takes_format = false},
            .columns =
                {
                    {"dataset", "dataset", text, true},
                    {"mrid", "mrid", text, true},
                    {"revisionNumber", "revision_number", integer},
                    {"publishTime", "publish_time", timestamptz},
                    {"createdTime", "created_time", timestamptz},
                    {"messageType", "message_type", text, true},
                    {"messageHeading", "message_heading", text, true},
                    {"eventType", "event_type", text, true},
                    {"unavailabilityType", "unavailability_type", text, true},
                    {"participantId", "participant_id", text, true},
                    {"registrationCode", "registration_code", text, true},
                    {"assetId", "asset_id", text, true},
                    {"assetType", "asset_type", text, true},
                    {"affectedUnit", "affected_unit", text, true},
                    {"affectedUnitEIC", "affected_unit_eic", text, true},
                    {"affectedArea", "affected_area", text, true},
                    {"biddingZone", "bidding_zone", text, true},
                    {"fuelType", "fuel_type", text, true},
                    {"normalCapacity", "normal_capacity", float8, true},
                    {"availableCapacity", "available_capacity", float8, true},
                    {"unavailableCapacity", "unavailable_capacity", float8, true},
                    {"eventStatus", "event_status", text, true},
                    {"eventStartTime", "event_start_time", timestamptz},
                    {"eventEndTime", "event_end_time", timestamptz, true},
                    {"durationUncertainty", "duration_uncertainty", text, true},
                    {"cause", "cause", text, true},
                    {"relatedInformation", "related_information", text, true},
                    {"outageProfile", "outage_profile", jsonb, true},
                },
            .key = {{"mrid"}, {"revision_number"}},
            .revision = {{"publish_time"}},
        },
        // A unit without elexonBmUnit is keyed by its national grid id; the same unit may be
        // listed once per EIC.
        {
            .code = "BMUNITS",
            .summary = "The BM unit register: ids, EIC, fuel type, lead party, capacities",
            .endpoint = {.path = "/reference/bmunits/all",
                         .query = path_only,
                         .takes_format = false},
            .columns =
                {
                    {"nationalGridBmUnit", "national_grid_bm_unit", text, true},
                    {"elexonBmUnit", "elexon_bm_unit", text, true},
                    {"eic", "eic", text, true},
                    {"fuelType", "fuel_type", text, true},
                    {"leadPartyName", "lead_party_name", text, true},
                    {"bmUnitType", "bm_unit_type", text, true},
                    {"fpnFlag", "fpn_flag", boolean, true},
                    // From here on not in the schema; real answers carry them.
                    {"bmUnitName", "bm_unit_name", text, true},
                    {"leadPartyId", "lead_party_id", text, true},
                    {"demandCapacity", "demand_capacity", text, true},
                    {"generationCapacity", "generation_capacity", text, true},
                    {"productionOrConsumptionFlag", "production_or_consumption_flag", text, true},
                    {"transmissionLossFactor", "transmission_loss_factor", text, true},
                    {"workingDayCreditAssessmentImportCapability",
                     "working_day_credit_assessment_import_capability", text, true},
                    {"nonWorkingDayCreditAssessmentImportCapability",
                     "non_working_day_credit_assessment_import_capability", text, true},
                    {"workingDayCreditAssessmentExportCapability",
                     "working_day_credit_assessment_export_capability", text, true},
                    {"nonWorkingDayCreditAssessmentExportCapability",
                     "non_working_day_credit_assessment_export_capability", text, true},
                    {"creditQualifyingStatus", "credit_qualifying_status", boolean, true},
                    {"demandInProductionFlag", "demand_in_production_flag", boolean, true},
                    {"gspGroupId", "gsp_group_id", text, true},
                    {"gspGroupName", "gsp_group_name", text, true},
                    {"interconnectorId", "interconnector_id", text, true},
                },
            .key = {{"elexon_bm_unit", "national_grid_bm_unit"}, {"eic"}},
        },
    };
}

}  // namespace tarnwick
