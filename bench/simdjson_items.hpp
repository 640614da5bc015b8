#pragma once

// BOD items read with simdjson's On Demand API, whose kernel is chosen when the code is compiled:
// once for any x86-64 (the fallback kernel, what a build with the project's flags gets) and once
// for Haswell and later (AVX2), the kernel a build for this machine would get.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bod_item_values.hpp"

namespace tarnwick::bench {

// The spare capacity that simdjson reads past the end of a body (simdjson::SIMDJSON_PADDING).
inline constexpr std::size_t kSimdjsonPadding = 64;

namespace simdjson_portable {
// The name of the kernel the reader was compiled with.
std::string_view Kernel();
// The items of {"data": [...]}; `body` has simdjson's padding of spare capacity past its end.
std::optional<std::vector<BodItem>> ReadItems(const std::string& body);
// Visits every field of every item and keeps nothing; returns the number of fields.
std::size_t CountValues(const std::string& body);
// Whether this machine can run the Haswell kernel.
bool HaswellRuns();
}  // namespace simdjson_portable

namespace simdjson_haswell {
std::string_view Kernel();
std::optional<std::vector<BodItem>> ReadItems(const std::string& body);
std::size_t CountValues(const std::string& body);
}  // namespace simdjson_haswell

}  // namespace tarnwick::bench
