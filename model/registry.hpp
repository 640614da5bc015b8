#pragma once

// The registry of record layouts: one per stored BMRS record type, fixed data built once.

#include <string_view>
#include <vector>

#include "model/layout.hpp"

namespace tarnwick {

// All 52 layouts in registry order (BOALF, BOD, DISAG, ... WINDFOR), the order in which the
// tables are created.
const std::vector<Layout>& AllLayouts();

// The layout of a record type, matched exactly (letter case counts), or null when none has it.
const Layout* FindLayout(std::string_view record_type);

}  // namespace tarnwick
