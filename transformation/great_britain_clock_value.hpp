#pragma once

// Instants of the Insights API as the time members of the legacy layouts hold them.

#include <chrono>
#include <optional>

#include "model/layout.hpp"

namespace tarnwick {

// The value a member of a time kind holds for an instant read on the Great Britain clock: the
// date-time, the date-time to the minute, the date, or the time of day; exactly what the member
// reads from that reading written in its own form. Empty for a kind that is not a time kind.
std::optional<FieldValue> GreatBritainClockValue(std::chrono::sys_seconds instant, ValueKind kind);

}  // namespace tarnwick
