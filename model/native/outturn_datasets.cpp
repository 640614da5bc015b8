#include "model/native/native_families.hpp"

namespace tarnwick {
namespace {

using enum NativeType;
using enum InsightsQuery;

}  // namespace

std::vector<NativeDataset> OutturnNativeDatasets() {
    return {
        {
            .code = "FREQ",
            .summary = "System frequency at 15-second spot times",
            .endpoint = {.path = "/datasets/FREQ/stream",
                         .query = measurement_window,
                         .takes_format = false},
            .columns =
                {
                    {"dataset", "dataset", text, true},
                    {"measurementTime", "measurement_time", timestamptz},
                    {"frequency", "frequency", float8},
                },
            .key = {{"measurement_time"}},
            .legacy_services = {"FREQ"},
        },
    };
}

}  // namespace tarnwick
