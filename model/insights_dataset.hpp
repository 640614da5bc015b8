#pragma once

// Every dataset of the BMRS Insights API that serves a catalogue record type, declared once with
// all its facts: how a settlement date is asked of it (InsightsEndpoint) and how its items become
// legacy records (InsightsMapping). The request builder, the reader and the tests all read these.

#include <string_view>
#include <vector>

#include "model/insights_endpoint.hpp"
#include "model/insights_mapping.hpp"

namespace tarnwick {

struct InsightsDataset {
    std::string_view message;  // the record type as the service catalogue lists it
    InsightsEndpoint endpoint;
    InsightsMapping mapping;
};

// Every dataset that the Insights API serves for a catalogue record type.
const std::vector<InsightsDataset>& InsightsDatasets();

// The dataset of a catalogue record type, or null when Insights has none for it.
const InsightsDataset* FindInsightsDataset(std::string_view message);

}  // namespace tarnwick
