/*
 * Lists the services that can be requested, each with the messages it brings and the way its range
 * is asked for. PerPeriod and DateTimeRange make the two kinds of entry, and BmrsServices collects
 * them in a map on its first call. Later calls return a reference to that same map.
 */
#include "model/bmrs_services.hpp"

namespace tarnwick {
namespace {

// Both range names stay empty, so a reader of the entry has to test is_date_time_range_based
// before using them.
ServiceConfig PerPeriod(std::vector<std::string> messages) {
    return ServiceConfig{std::move(messages), false, {}};
}

// The start name goes in first, and the names follow no single pattern: SOSOP starts with
// SettlementDate, MID with FromSettlementDate.
ServiceConfig DateTimeRange(std::vector<std::string> messages, std::string from, std::string to) {
    return ServiceConfig{std::move(messages), true, {std::move(from), std::move(to)}};
}

}  // namespace

const ServiceCatalogue& BmrsServices() {
    // Initialisation of a local static is thread-safe. The map iterates by service name, not in
    // the order written here.
    static const ServiceCatalogue catalogue{
        {"PHYBMDATA", PerPeriod({"BOALF", "MELS", "MILS", "QPN", "PN"})},
        {"DYNBMDATA", PerPeriod({"RURE", "RDRE", "RURI", "NDZ", "NTB", "NTO", "MZT", "MNZT", "SEL",
                                 "SIL", "MDP", "MDV", "NDO", "NDB"})},
        {"BOD", PerPeriod({"BOD"})},
        {"NETBSAD", PerPeriod({"NETBSAD"})},
        {"DISBSAD", PerPeriod({"DISBSAD"})},
        {"FOU2T14D", PerPeriod({"FOU2T14D"})},
        {"FOU2T52W", PerPeriod({"FOU2T52W"})},
        {"FREQ", DateTimeRange({"FREQ"}, "FromDateTime", "ToDateTime")},
        {"FUELHH", PerPeriod({"FUELHH"})},
        {"FUELINST", DateTimeRange({"FUELINST"}, "FromDateTime", "ToDateTime")},
        {"MELIMBALNGC", DateTimeRange({"IMBALNGC", "MELNGC"}, "FromDate", "ToDate")},
        {"FORDAYDEM", DateTimeRange({"NDF", "TSDF", "INDDEM", "INDGEN"}, "FromDate", "ToDate")},
        {"INDOITSDO", DateTimeRange({"INDO", "ITSDO"}, "FromDate", "ToDate")},
        {"DEVINDOD", DateTimeRange({"INDOD"}, "FromDate", "ToDate")},
        {"MID", DateTimeRange({"MID"}, "FromSettlementDate", "ToSettlementDate")},
        {"DEMMF2T14D", DateTimeRange({"NDFD", "TSDFD", "OCNMFD", "OCNMFD2"}, "FromDate", "ToDate")},
        {"DEMMF2T52W", DateTimeRange({"NDFW", "TSDFW", "OCNMFW", "OCNMFW2"}, "FromDate", "ToDate")},
        {"NONBM", DateTimeRange({"NONBM"}, "FromDate", "ToDate")},
        {"SOSOP", DateTimeRange({"SOSO"}, "SettlementDate", "ToSettlementDate")},
        {"SYSWARN", DateTimeRange({"SYSWARN"}, "FromDate", "ToDate")},
        {"TEMP", DateTimeRange({"TEMP"}, "FromDate", "ToDate")},
        {"UOU2T14D", DateTimeRange({"UOU2T14D"}, "FromDate", "ToDate")},
    };
    return catalogue;
}

}  // namespace tarnwick
