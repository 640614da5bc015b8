#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"

namespace tarnwick {

// The native datasets that `-s` names with --tables insights: dataset codes, legacy service
// names (meaning the datasets that hold their data), a comma-separated list of them, or "all".
// A code wins over a legacy service name of the same spelling. Codes come once each, where first
// named. A name that is neither is refused.
Result<std::vector<std::string>> SelectNativeDatasets(std::string_view given);

// One line per native dataset: its code, its table and what it holds.
std::string FormatNativeListing();

// The refusal of a name with --tables legacy: where the name is a native dataset code, the
// message says that --tables insights stores it.
std::string LegacyRefusal(std::string_view name, std::string_view refusal);

}  // namespace tarnwick
