#pragma once

#include <vector>

#include "loading/session.hpp"
#include "model/layout.hpp"
#include "platform/error.hpp"

namespace tarnwick {

// Makes sure each native layout has its table: creates the schema and the table when missing,
// adds the columns a table lacks, and creates its unique key index. One transaction under the
// advisory lock that the legacy tables' creation takes too.
Status CreateNativeTables(DbSession& db, const std::vector<const Layout*>& layouts);

}  // namespace tarnwick
