#pragma once

#include <span>

#include "loading/db/session.hpp"
#include "loading/models/layout.hpp"
#include "platform/error.hpp"

namespace tarnwick {

// Makes sure every layout of the registry has its table, with at least the layout's columns, in
// the current schema: creates missing tables and adds missing columns; never drops, renames or
// retypes anything. The first failing statement ends the step with its error unchanged.
Status CreateAllRawTables(DbSession& db);

// The same for the given layouts, in the given order.
Status CreateRawTables(DbSession& db, std::span<const Layout> layouts);

}  // namespace tarnwick
