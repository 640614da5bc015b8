/*
 * Checks the catalogue that BmrsServices returns: its size, keys, range parameter names and
 * message lists. Both tests work on a copy, since the subscript operator of std::map needs a
 * non-const map and inserts an empty entry for an absent key.
 */
#include "utils/config/service_config.hpp"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

TEST(ServiceCatalogue, HoldsTheTwentyTwoServicesWithExactKeys) {
    ServiceCatalogue catalogue = BmrsServices();
    EXPECT_EQ(catalogue.size(), 22u);
    for (const char* absent : {"SOSO", "INDOD", "bod", "WINDFORFUELHH"}) {
        EXPECT_FALSE(catalogue.contains(absent)) << absent;
    }
    int perPeriod = 0;
    for (const auto& [name, config] : catalogue) {
        // With 22 entries, the 8 counted here leave 14 that are range based.
        perPeriod += config.IsDateTimeRangeBased ? 0 : 1;
        // Holds both ways: a range-based service names its From parameter, the others leave it
        // empty.
        EXPECT_EQ(config.IsDateTimeRangeBased, !config.RangeQueryParams.From.empty()) << name;
    }
    EXPECT_EQ(perPeriod, 8);
}

TEST(ServiceCatalogue, RangeParameterNamesFollowEachService) {
    ServiceCatalogue catalogue = BmrsServices();
    EXPECT_EQ(catalogue["SOSOP"].RangeQueryParams.From, "SettlementDate");
    EXPECT_EQ(catalogue["SOSOP"].RangeQueryParams.To, "ToSettlementDate");
    EXPECT_EQ(catalogue["MID"].RangeQueryParams.From, "FromSettlementDate");
    EXPECT_EQ(catalogue["FUELINST"].RangeQueryParams.From, "FromDateTime");
    EXPECT_FALSE(catalogue["FUELHH"].IsDateTimeRangeBased);
    EXPECT_EQ(catalogue["PHYBMDATA"].Messages,
              (std::vector<std::string>{"BOALF", "MELS", "MILS", "QPN", "PN"}));
}

}  // namespace
}  // namespace tarnwick
