#include "model/native/native_families.hpp"

namespace tarnwick {

std::vector<NativeDataset> AvailabilityNativeDatasets() {
    return {};
}

}  // namespace tarnwick
