/*
 * Joins the families into one list, built at the first call and shared from then on by lookups and
 * listings. The order of the families is the order of the list.
 */
#include "model/native_dataset.hpp"

#include <cctype>

#include "model/native/native_families.hpp"

namespace tarnwick {
namespace {

std::vector<NativeDataset> JoinFamilies() {
    std::vector<NativeDataset> all;
    // The loop variable is a copy because the elements of a braced list are const; moving the
    // datasets out needs one that can be changed.
    for (auto family : {BmUnitNativeDatasets(), SettlementNativeDatasets(), OutturnNativeDatasets(),
                        ForecastNativeDatasets(), AvailabilityNativeDatasets(),
                        TransparencyNativeDatasets(), ReferenceNativeDatasets()}) {
        for (NativeDataset& dataset : family) {
            all.push_back(std::move(dataset));
        }
    }
    return all;
}

}  // namespace

const std::vector<NativeDataset>& NativeDatasets() {
    // Never changed after it is built, so pointers from FindNativeDataset stay valid while the
    // program runs.
    static const std::vector<NativeDataset> datasets = JoinFamilies();
    return datasets;
}

const NativeDataset* FindNativeDataset(std::string_view code) {
    for (const NativeDataset& dataset : NativeDatasets()) {
        if (dataset.code == code) {
            return &dataset;
        }
    }
    return nullptr;
}

std::string NativeTableName(const NativeDataset& dataset) {
    std::string name = "insights.";
    for (char c : dataset.code) {
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return name;
}

}  // namespace tarnwick
