#include "model/native/native_families.hpp"

namespace tarnwick {

std::vector<NativeDataset> ForecastNativeDatasets() {
    return {};
}

}  // namespace tarnwick
