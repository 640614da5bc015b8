// The BM-unit records: levels over a span of time, bid-offer data and acceptances, and the
// dynamic parameters and run rates of a unit.

#include "model/layout_builder.hpp"

namespace tarnwick {

using enum ValueKind;

namespace {

// PN, QPN, MEL, MIL: a level at the start and at the end of the span.
Layout LevelPair(std::string_view name, std::string_view table, std::string_view from_name,
                 std::string_view from_key, std::string_view to_name, std::string_view to_key) {
    // The two times are keys beside the date, period and unit, so one unit may have several spans
    // in a period, each with its own key. PN comes to 4 + 7 + 2 + 2 = 15 members, 5 of them keys.
    // The levels are not keys: a second record for the same span has the same key whatever its
    // levels.
    return ComposeLayout(name, table,
                         {MetaData(),
                          BmUnitBasedModel(),
                          TimeToTimeFromModel(),
                          {
                              Field(from_name, from_key, float64, kNotKey),
                              Field(to_name, to_key, float64, kNotKey),
                          }});
}

// MDP, MDV, MNZT, MZT, NDB, NDO, NDZ, SEL, SIL: one value taking effect at a given time.
Layout DynamicParameter(std::string_view name, std::string_view value_name,
                        std::string_view value_key) {
    // EffectiveTime is not a key, so the key is only date, period and unit. Two values of one unit
    // in the same settlement period, effective at 10:05 and at 10:20, therefore share a key; the
    // Insights mapping for these records chooses between them by time. The name is passed twice
    // because record and table are named alike.
    return ComposeLayout(name, name,
                         {MetaData(),
                          BmUnitBasedModel(),
                          {
                              Field("EffectiveTime", "effectiveTime", elexon_time, kNotKey),
                              Field(value_name, value_key, float64, kNotKey),
                          }});
}

// RDRE, RDRI, RURE, RURI: all four read the runUp keys.
Layout RunRates(std::string_view name) {
    // Three rates are parted by two elbows, which is why the elbow numbers begin at 2. The rates
    // are floating point and the elbows whole numbers. As with the single-value parameters,
    // EffectiveTime stays outside the key, so a unit has one key per settlement period however
    // often its rates change within it.
    return ComposeLayout(name, name,
                         {MetaData(),
                          BmUnitBasedModel(),
                          {
                              Field("EffectiveTime", "effectiveTime", elexon_time, kNotKey),
                              Field("RunUpRate1", "runUpRate1", float64, kNotKey),
                              Field("RunUpRate2", "runUpRate2", float64, kNotKey),
                              Field("RunUpRate3", "runUpRate3", float64, kNotKey),
                              Field("RunUpElbow2", "runUpElbow2", int64, kNotKey),
                              Field("RunUpElbow3", "runUpElbow3", int64, kNotKey),
                          }});
}

}  // namespace

// Record name and table name are separate arguments: MEL goes with table MELS and MIL with MILS,
// while the other records here use one name for both. Each call builds the whole list anew and
// returns it by value.
std::vector<Layout> BmUnitLayouts() {
    // BOD adds the pair number to the key, giving 6 keys, so pairs 1 and 2 of one unit over one
    // span stay apart. BOALF adds the acceptance number for the same reason: two acceptances may
    // cover one span. Its AcceptanceTime is an ordinary member and does not separate them.
    return {
        LevelPair("PN", "PN", "PnLevelFrom", "pnLevelFrom", "PnLevelTo", "pnLevelTo"),
        LevelPair("QPN", "QPN", "QpnLevelFrom", "qpnLevelFrom", "QpnLevelTo", "qpnLevelTo"),
        LevelPair("MEL", "MELS", "MelLevelFrom", "melLevelFrom", "MelLevelTo", "melLevelTo"),
        LevelPair("MIL", "MILS", "MilLevelFrom", "milLevelFrom", "MilLevelTo", "milLevelTo"),

        ComposeLayout("BOD", "BOD",
                      {MetaData(),
                       BmUnitBasedModel(),
                       TimeToTimeFromModel(),
                       {
                           Field("BidOfferPairNumber", "bidOfferPairNumber", int16, kKey),
                           Field("BidOfferLevelFrom", "bidOfferLevelFrom", float64, kNotKey),
                           Field("BidOfferLevelTo", "bidOfferLevelTo", float64, kNotKey),
                           Field("BidPrice", "bidPrice", float64, kNotKey),
                           Field("OfferPrice", "offerPrice", float64, kNotKey),
                       }}),

        ComposeLayout(
            "BOALF", "BOALF",
            {MetaData(),
             BmUnitBasedModel(),
             TimeToTimeFromModel(),
             {
                 Field("BidOfferLevelFrom", "bidOfferLevelFrom", float64, kNotKey),
                 Field("BidOfferLevelTo", "bidOfferLevelTo", float64, kNotKey),
                 Field("BidOfferAcceptanceNumber", "bidOfferAcceptanceNumber", int64, kKey),
                 Field("AcceptanceTime", "acceptanceTime", elexon_time, kNotKey),
                 Field("DeemedBidOfferFlag", "deemedBidOfferFlag", text, kNotKey),
                 Field("SoFlag", "soFlag", text, kNotKey),
                 Field("StorProviderFlag", "storProviderFlag", text, kNotKey),
                 Field("RrInstructionFlag", "rrInstructionFlag", text, kNotKey),
                 Field("RrScheduleFlag", "rrScheduleFlag", text, kNotKey),
             }}),

        DynamicParameter("MDP", "MaximumDeliveryPeriod", "maximumDeliveryPeriod"),
        DynamicParameter("MDV", "MaximumDeliveryVolume", "maximumDeliveryVolume"),
        DynamicParameter("MNZT", "MinimumNonZeroTime", "minimumNonZeroTime"),
        DynamicParameter("MZT", "MinimumZeroTime", "minimumZeroTime"),
        DynamicParameter("NDB", "NoticeToDeliverBids", "noticeToDeliverBids"),
        DynamicParameter("NDO", "NoticeToDeliverOffers", "noticeToDeliverOffers"),
        DynamicParameter("NDZ", "NoticeToDeviateFromZero", "noticeToDeviateFromZero"),
        DynamicParameter("SEL", "StableExportLimit", "stableExportLimit"),
        DynamicParameter("SIL", "StableImportLimit", "stableImportLimit"),

        RunRates("RDRE"),
        RunRates("RDRI"),
        RunRates("RURE"),
        RunRates("RURI"),
    };
}

}  // namespace tarnwick
