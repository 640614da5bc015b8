#include "model/insights_dataset.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace tarnwick {
namespace {

bool MapsField(const InsightsMapping& mapping, std::string_view field) {
    return std::ranges::any_of(mapping.fields,
                               [&](const FieldMapping& mapped) { return mapped.field == field; });
}

// Only the items of the asked date are kept, read from the column that the kept date field
// ("settlementDate", for TEMP "measurementDate") fills.
TEST(InsightsDatasets, ADatasetThatKeepsTheAskedDateMapsItsSettlementDate) {
    std::size_t keeping = 0;
    for (const InsightsDataset& dataset : InsightsDatasets()) {
        if (dataset.endpoint.keeps_asked_date) {
            ++keeping;
            EXPECT_TRUE(MapsField(dataset.mapping, dataset.mapping.kept_date_field))
                << dataset.message;
        }
    }
    // FUELINST, FUELHH, INDO, ITSDO, INDOD, NONBM, TEMP.
    EXPECT_EQ(keeping, 7u);
}

// The stream endpoints answer JSON only and refuse a format parameter; every other takes one.
TEST(InsightsDatasets, OnlyStreamEndpointsGoWithoutAFormat) {
    for (const InsightsDataset& dataset : InsightsDatasets()) {
        const bool stream = dataset.endpoint.path.ends_with("/stream");
        EXPECT_EQ(dataset.endpoint.takes_format, !stream) << dataset.message;
        EXPECT_TRUE(dataset.endpoint.path.starts_with('/')) << dataset.message;
    }
}

}  // namespace
}  // namespace tarnwick
