// The forecast records: values per settlement period, day or week, each stamped with the time of
// its publication. Each is MetaData and its own members.

#include "model/layout_builder.hpp"

namespace tarnwick {

using enum ValueKind;

namespace {

// Every layout below carries this member, but at differing places, so it is a constant to be put
// where each record has it and not part of a shared group.
constexpr Member kActiveFlag = Field("ActiveFlag", "activeFlag", text, kNotKey);
// Being a key, the publication time keeps successive forecasts for the same period apart: figures
// published at 09:00 and at 09:30 have different keys. WINDFOR is the one layout here that leaves
// it out.
constexpr Member kPublishingPeriodCommencingTime =
    Field("PublishingPeriodCommencingTime", "publishingPeriodCommencingTime", elexon_time, kKey);
// Only the daily values use it: the 2 to 14 day records and WINDFOR name their day differently.
constexpr Member kSettlementDate = Field("SettlementDate", "settlementDate", elexon_date, kKey);
// Signed here, while BmUnitBasedModel declares the same name as uint8. Both hold the range: a day
// of 25 hours, when the clocks go back, has 50 half-hour periods, and int8 reaches 127.
constexpr Member kSettlementPeriod = Field("SettlementPeriod", "settlementPeriod", int8, kKey);
// Not interchangeable with kBoundaryID below, whose key is boundaryID: the daily values use this
// one, the 2 to 14 day and weekly records that one.
constexpr Member kNationalBoundaryIdentifier =
    Field("NationalBoundaryIdentifier", "nationalBoundaryIdentifier", text, kKey);
constexpr Member kBoundaryID = Field("BoundaryID", "boundaryID", text, kKey);

// DAI, DAM, DANF, DATF: date, period, boundary, publication time, then the value.
Layout DailyValue(std::string_view name, std::string_view table, std::string_view value_name,
                  std::string_view value_key) {
    // With MetaData this makes 10 members, 4 of them keys. Only the value differs between records:
    // DAI passes ImbalanceValue and imbalanceValue, and the type is float64 for each of them.
    return ComposeLayout(name, table,
                         {MetaData(),
                          {
                              kSettlementDate,
                              kSettlementPeriod,
                              kNationalBoundaryIdentifier,
                              kPublishingPeriodCommencingTime,
                              Field(value_name, value_key, float64, kNotKey),
                              kActiveFlag,
                          }});
}

// DAID, DAIG: as the daily values, but with the boundary first.
Layout DailyValueByBoundary(std::string_view name, std::string_view table,
                            std::string_view value_name, std::string_view value_key) {
    // Members, types and keys match DailyValue; only the sequence differs. ComposeLayout keeps the
    // sequence it is given, so folding the two helpers into one would move the members of DAID and
    // DAIG.
    return ComposeLayout(name, table,
                         {MetaData(),
                          {
                              kNationalBoundaryIdentifier,
                              kSettlementDate,
                              kSettlementPeriod,
                              kPublishingPeriodCommencingTime,
                              Field(value_name, value_key, float64, kNotKey),
                              kActiveFlag,
                          }});
}

// DSM, DSN, DST, OCNMFD2: 2 to 14 days ahead; the half-hour "start time" is a period number.
Layout TwoToFourteenDays(std::string_view name, std::string_view table, std::string_view value_name,
                         std::string_view value_key) {
    // The value and flag stand before the four keys, so the key members do not come first.
    // StartTimeOfHalfHrPeriod is an int8 period number in these records but an elexon_date in
    // WINDFOR, so the name alone does not tell the type.
    return ComposeLayout(
        name, table,
        {MetaData(),
         {
             Field(value_name, value_key, float64, kNotKey),
             kActiveFlag,
             Field("DayOfForecast", "dayOfForecast", elexon_date, kKey),
             Field("StartTimeOfHalfHrPeriod", "startTimeOfHalfHrPeriod", int8, kKey),
             kBoundaryID,
             kPublishingPeriodCommencingTime,
         }});
}

// WM, OCNMFW2: margins 2 to 52 weeks ahead, value first.
Layout WeeklyMargin(std::string_view name, std::string_view table) {
    // The key has a week number but no year. Within one publication and boundary a week number may
    // therefore occur once at most: week 10 of this year and week 10 of the next would collide.
    // Forecasts for 2 to 52 weeks ahead cover 51 weeks in a row and so keep to this. A uint8
    // easily holds the highest week number, 53.
    return ComposeLayout(name, table,
                         {MetaData(),
                          {
                              Field("Margin", "margin", float64, kNotKey),
                              kActiveFlag,
                              Field("CalendarWeekNumber", "calendarWeekNumber", uint8, kKey),
                              kBoundaryID,
                              kPublishingPeriodCommencingTime,
                          }});
}

// WN, WT: demand 2 to 52 weeks ahead, value after the key.
Layout WeeklyDemand(std::string_view name, std::string_view table) {
    // The key is the same as in WeeklyMargin, with the same limit to one use of a week number per
    // publication and boundary.
    return ComposeLayout(name, table,
                         {MetaData(),
                          {
                              Field("CalendarWeekNumber", "calendarWeekNumber", uint8, kKey),
                              kBoundaryID,
                              kPublishingPeriodCommencingTime,
                              Field("Demand", "demand", float64, kNotKey),
                              kActiveFlag,
                          }});
}

}  // namespace

// In each call the record name comes first and the table second, and they often differ: DAI goes
// with IMBALNGC and WT with TSDFW. Swapping them would still compile, as both are string views.
std::vector<Layout> ForecastLayouts() {
    // FOU2T52W and UOU2T52W have Year in the key, so they can hold week 10 of two years from one
    // publication, unlike the weekly margins and demands. SystemZone is a key by BM unit but an
    // ordinary member by fuel type, where two zones of one fuel type do not make two keys. In
    // WINDFOR a later forecast for the same date and period has the same key as the earlier one.
    return {
        DailyValue("DAI", "IMBALNGC", "ImbalanceValue", "imbalanceValue"),
        DailyValue("DAM", "MELNGC", "Margin", "margin"),
        DailyValue("DANF", "NDF", "Demand", "demand"),
        DailyValue("DATF", "TSDF", "Demand", "demand"),
        DailyValueByBoundary("DAID", "INDDEM", "SpnDemand", "spnDemand"),
        DailyValueByBoundary("DAIG", "INDGEN", "SpnGeneration", "spnGeneration"),

        TwoToFourteenDays("DSM", "OCNMFD", "Margin", "margin"),
        TwoToFourteenDays("DSN", "NDFD", "Demand", "demand"),
        TwoToFourteenDays("DST", "TSDFD", "Demand", "demand"),
        TwoToFourteenDays("OCNMFD2", "OCNMFD2", "Margin", "margin"),

        WeeklyMargin("WM", "OCNMFW"),
        WeeklyMargin("OCNMFW2", "OCNMFW2"),
        WeeklyDemand("WN", "NDFW"),
        WeeklyDemand("WT", "TSDFW"),

        // Output usable: a 64-bit float by fuel type, a 32-bit float by BM unit; the week number is
        // signed by fuel type and unsigned by BM unit.
        ComposeLayout("FOU2T14D", "FOU2T14D",
                      {MetaData(),
                       {
                           Field("FuelType", "fuelType", text, kKey),
                           kPublishingPeriodCommencingTime,
                           Field("SystemZone", "systemZone", text, kNotKey),
                           Field("DayOfForecastOu", "dayOfForecastOu", elexon_date, kKey),
                           Field("OutputUsable", "outputUsable", float64, kNotKey),
                           kActiveFlag,
                           Field("BiddingZone", "biddingZone", text, kKey),
                       }}),
        ComposeLayout("FOU2T52W", "FOU2T52W",
                      {MetaData(),
                       {
                           Field("FuelType", "fuelType", text, kKey),
                           kPublishingPeriodCommencingTime,
                           Field("SystemZone", "systemZone", text, kNotKey),
                           Field("OutputUsable", "outputUsable", float64, kNotKey),
                           kActiveFlag,
                           Field("CalendarWeekNumber", "calendarWeekNumber", int8, kKey),
                           Field("Year", "year", int64, kKey),
                       }}),
        ComposeLayout("UOU2T14D", "UOU2T14D",
                      {MetaData(),
                       {
                           Field("BmUnitName", "bmUnitName", text, kKey),
                           Field("FuelType", "fuelType", text, kNotKey),
                           kPublishingPeriodCommencingTime,
                           Field("SystemZone", "systemZone", text, kKey),
                           Field("DayOfForecastOu", "dayOfForecastOu", elexon_date, kKey),
                           Field("OutputUsable", "outputUsable", float32, kNotKey),
                           kActiveFlag,
                       }}),
        ComposeLayout("UOU2T52W", "UOU2T52W",
                      {MetaData(),
                       {
                           Field("BmUnitName", "bmUnitName", text, kKey),
                           Field("FuelType", "fuelType", text, kNotKey),
                           kPublishingPeriodCommencingTime,
                           Field("SystemZone", "systemZone", text, kKey),
                           Field("CalendarWeekNumber", "calendarWeekNumber", uint8, kKey),
                           Field("Year", "year", int64, kKey),
                           Field("OutputUsable", "outputUsable", float32, kNotKey),
                           kActiveFlag,
                       }}),

        // The publication times are ordinary columns: the key is the date and period only.
        ComposeLayout(
            "WINDFOR", "WINDFOR",
            {MetaData(),
             {
                 Field("StartTimeOfHalfHrPeriod", "startTimeOfHalfHrPeriod", elexon_date, kKey),
                 kSettlementPeriod,
                 Field("InitialForecastPublishingPeriodCommencingTime",
                       "initialForecastPublishingPeriodCommencingTime", elexon_time, kNotKey),
                 Field("InitialForecastSpnGeneration", "initialForecastSpnGeneration", float64,
                       kNotKey),
                 Field("LatestForecastPublishingPeriodCommencingTime",
                       "latestForecastPublishingPeriodCommencingTime", elexon_time, kNotKey),
                 Field("LatestForecastSpnGeneration", "latestForecastSpnGeneration", float64,
                       kNotKey),
                 Field("OutTurnPublishingPeriodCommencingTime",
                       "outTurnPublishingPeriodCommencingTime", elexon_time, kNotKey),
                 Field("FuelTypeGeneration", "fuelTypeGeneration", float64, kNotKey),
                 kActiveFlag,
             }}),
    };
}

}  // namespace tarnwick
