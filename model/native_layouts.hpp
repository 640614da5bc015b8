#pragma once

// The layouts of the native tables, made once from the native dataset declarations, so that the
// table builder and the writer treat them as they treat the legacy layouts.

#include <string_view>
#include <vector>

#include "model/layout.hpp"
#include "model/native_dataset.hpp"

namespace tarnwick {

inline constexpr std::string_view kNativeSchema = "insights";

// One layout per native dataset, in NativeDatasets() order: a member per declared column, then
// "created_on" and "updated_on". Named (Layout::name) as the ledger names it: "insights.agpt".
const std::vector<Layout>& NativeLayouts();

// The layout of a dataset of NativeDatasets().
const Layout& NativeLayoutOf(const NativeDataset& dataset);

// The layout named `name` ("insights.agpt"), or null.
const Layout* FindNativeLayout(std::string_view name);

// The value kind of a native column type.
ValueKind NativeKind(NativeType type);

}  // namespace tarnwick
