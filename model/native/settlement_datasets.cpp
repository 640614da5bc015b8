/*
 * Declares the two datasets behind the imbalance price: the prices of a settlement period and the
 * bid and offer stacks they are worked out from. Both put what they ask for into the path and send
 * no query, so there is no publication window and the answer is tied to the settlement date
 * itself. Both order versions by their creation time, so loading a date again brings in a later
 * calculation without adding a second row for the same key. The declarations are plain data,
 * returned by value and joined to the other families by JoinFamilies.
 */
#include "model/native/native_families.hpp"

namespace tarnwick {
namespace {

using enum NativeType;
using enum InsightsQuery;

}  // namespace

// An item replaces a stored row when its created_date_time is the same or later. With a row
// created at 10:00, an item created at 09:00 that is loaded afterwards leaves it alone, while
// loading the 10:00 item again writes it again. Dates can therefore be loaded in any order and
// more than once. Columns that may be missing from an answer carry the fourth value true; the key
// columns of both datasets do not, so an item without one of them does not fit the table.
std::vector<NativeDataset> SettlementNativeDatasets() {
    // DISEBSP needs one request per date, as its path holds only {D}. ISPSTACK is asked once per
    // side and period: a day of 48 periods takes 2 x 48 = 96 requests, one of 46 takes 92 and one
    // of 50 takes 100. Its last column is filled from the request path, not from the item, and
    // belongs in the key: the bid and the offer with sequence number 1 in the same period would
    // otherwise share a row, and one would overwrite the other. The id and acceptance_id can be
    // NULL, so they identify nothing here.
    return {
        {
            .code = "DISEBSP",
            .summary = "System sell and buy prices and net imbalance volume per period",
            .endpoint = {.path = "/balancing/settlement/system-prices/{D}", .query = path_only},
            .columns =
                {
                    {"settlementDate", "settlement_date", date},
                    {"settlementPeriod", "settlement_period", smallint},
                    {"startTime", "start_time", timestamptz},
                    {"createdDateTime", "created_date_time", timestamptz},
                    {"systemSellPrice", "system_sell_price", float8},
                    {"systemBuyPrice", "system_buy_price", float8},
                    {"bsadDefaulted", "bsad_defaulted", boolean},
                    {"priceDerivationCode", "price_derivation_code", text, true},
                    {"reserveScarcityPrice", "reserve_scarcity_price", float8, true},
                    {"netImbalanceVolume", "net_imbalance_volume", float8},
                    {"sellPriceAdjustment", "sell_price_adjustment", float8, true},
                    {"buyPriceAdjustment", "buy_price_adjustment", float8, true},
                    {"replacementPrice", "replacement_price", float8, true},
                    {"replacementPriceReferenceVolume", "replacement_price_reference_volume",
                     float8, true},
                    {"totalAcceptedOfferVolume", "total_accepted_offer_volume", float8, true},
                    {"totalAcceptedBidVolume", "total_accepted_bid_volume", float8, true},
                    {"totalAdjustmentSellVolume", "total_adjustment_sell_volume", float8, true},
                    {"totalAdjustmentBuyVolume", "total_adjustment_buy_volume", float8, true},
                    {"totalSystemTaggedAcceptedOfferVolume",
                     "total_system_tagged_accepted_offer_volume", float8, true},
                    {"totalSystemTaggedAcceptedBidVolume",
                     "total_system_tagged_accepted_bid_volume", float8, true},
                    {"totalSystemTaggedAdjustmentSellVolume",
                     "total_system_tagged_adjustment_sell_volume", float8, true},
                    {"totalSystemTaggedAdjustmentBuyVolume",
                     "total_system_tagged_adjustment_buy_volume", float8, true},
                },
            .key = {{"settlement_date"}, {"settlement_period"}},
            .revision = {{"created_date_time"}},
        },
        {
            .code = "ISPSTACK",
            .summary = "Bid and offer stacks of the imbalance price calculation",
            .endpoint = {.path = "/balancing/settlement/stack/all/{bidOffer}/{D}/{P}",
                         .query = path_only},
            .columns =
                {
                    {"settlementDate", "settlement_date", date},
                    {"settlementPeriod", "settlement_period", smallint},
                    {"startTime", "start_time", timestamptz},
                    {"createdDateTime", "created_date_time", timestamptz, true},
                    {"sequenceNumber", "sequence_number", integer},
                    {"id", "id", text, true},
                    {"acceptanceId", "acceptance_id", bigint, true},
                    {"bidOfferPairId", "bid_offer_pair_id", integer, true},
                    {"cadlFlag", "cadl_flag", boolean, true},
                    {"soFlag", "so_flag", boolean, true},
                    {"storProviderFlag", "stor_provider_flag", boolean, true},
                    {"repricedIndicator", "repriced_indicator", boolean, true},
                    {"reserveScarcityPrice", "reserve_scarcity_price", float8, true},
                    {"originalPrice", "original_price", float8, true},
                    {"volume", "volume", float8},
                    {"dmatAdjustedVolume", "dmat_adjusted_volume", float8, true},
                    {"arbitrageAdjustedVolume", "arbitrage_adjusted_volume", float8, true},
                    {"nivAdjustedVolume", "niv_adjusted_volume", float8, true},
                    {"parAdjustedVolume", "par_adjusted_volume", float8, true},
                    {"finalPrice", "final_price", float8, true},
                    {"transmissionLossMultiplier", "transmission_loss_multiplier", float8, true},
                    {"tlmAdjustedVolume", "tlm_adjusted_volume", float8, true},
                    {"tlmAdjustedCost", "tlm_adjusted_cost", float8, true},
                    {"{bidOffer}", "bid_offer", text},
                },
            .key = {{"settlement_date"}, {"settlement_period"}, {"bid_offer"}, {"sequence_number"}},
            .revision = {{"created_date_time"}},
        },
    };
}

}  // namespace tarnwick
