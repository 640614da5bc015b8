#pragma once

#include <string_view>

namespace tarnwick {

// Which set of tables a run or a follow writes an Insights dataset into: the legacy record
// types' tables, or tables typed after the Insights items themselves.
enum class TableFamily { legacy, insights };

// The family's name on the command line and in the tables that record progress.
constexpr std::string_view TableFamilyName(TableFamily family) {
    return family == TableFamily::insights ? "insights" : "legacy";
}

}  // namespace tarnwick
