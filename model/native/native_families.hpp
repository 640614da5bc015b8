#pragma once

// The native datasets of each family of the catalogue, each in its own file.

#include <vector>

#include "model/native_dataset.hpp"

namespace tarnwick {

std::vector<NativeDataset> BmUnitNativeDatasets();
std::vector<NativeDataset> SettlementNativeDatasets();
std::vector<NativeDataset> OutturnNativeDatasets();
std::vector<NativeDataset> ForecastNativeDatasets();
std::vector<NativeDataset> AvailabilityNativeDatasets();
std::vector<NativeDataset> TransparencyNativeDatasets();
std::vector<NativeDataset> ReferenceNativeDatasets();

}  // namespace tarnwick
