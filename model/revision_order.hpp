#pragma once

// The order of the versions of one key of a native table, by its layout's revision.

#include <string_view>

#include "model/layout.hpp"

namespace tarnwick {

// The rank of a settlement run type: II 1, SF 2, R1 3, R2 4, R3 5, RF 6, DF 7; 0 for any other.
int SettlementRunRank(std::string_view run_type);

// Below 0 when row `a` is an earlier revision than `b`, 0 when the same, above 0 when later, by
// the layout's revision parts left to right. A NULL ranks lowest.
int CompareRevisions(const Layout& layout, const Row& a, const Row& b);

// The index of the member whose column is `column`; the layouts are fixed data, so a missing
// column is a defect of this build.
std::size_t MemberIndex(const Layout& layout, std::string_view column);

}  // namespace tarnwick
