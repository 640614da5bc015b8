/*
 * Checks the catalogue that BmrsServices() returns: its size, some names it must lack, and the
 * rule that a service is range based exactly when it names a "from" parameter. The second test
 * reads single entries by key.
 */
#include "model/bmrs_services.hpp"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

TEST(ServiceCatalogue, HoldsTheTwentyTwoServicesWithExactKeys) {
    ServiceCatalogue catalogue = BmrsServices();
    EXPECT_EQ(catalogue.size(), 22u);
    for (const char* absent : {"SOSO", "INDOD", "bod", "WINDFORFUELHH"}) {
        EXPECT_FALSE(catalogue.contains(absent)) << absent;
    }
    int per_period = 0;
    for (const auto& [name, config] : catalogue) {
        per_period += config.is_date_time_range_based ? 0 : 1;
        EXPECT_EQ(config.is_date_time_range_based, !config.range_query_params.from.empty()) << name;
    }
    // Of the 22 services, 14 are therefore range based.
    EXPECT_EQ(per_period, 8);
}

TEST(ServiceCatalogue, RangeParameterNamesFollowEachService) {
    // Not const, because operator[] needs a mutable map; a missing key would insert a default
    // config instead of failing by itself.
    ServiceCatalogue catalogue = BmrsServices();
    EXPECT_EQ(catalogue["SOSOP"].range_query_params.from, "SettlementDate");
    EXPECT_EQ(catalogue["SOSOP"].range_query_params.to, "ToSettlementDate");
    EXPECT_EQ(catalogue["MID"].range_query_params.from, "FromSettlementDate");
    EXPECT_EQ(catalogue["FUELINST"].range_query_params.from, "FromDateTime");
    EXPECT_FALSE(catalogue["FUELHH"].is_date_time_range_based);
    EXPECT_EQ(catalogue["PHYBMDATA"].messages,
              (std::vector<std::string>{"BOALF", "MELS", "MILS", "QPN", "PN"}));
}

}  // namespace
}  // namespace tarnwick
