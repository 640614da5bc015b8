#pragma once

#include <span>

#include "loading/session.hpp"
#include "model/layout.hpp"
#include "platform/error.hpp"

namespace tarnwick {

// Makes sure every layout of the registry has its table, with at least the layout's columns, in
// the current schema: creates missing tables and adds missing columns; never drops, renames or
// retypes anything, and changes a primary key only where an earlier version's key is replaced by
// a wider one (loading/key_migrations.hpp). A table whose primary key is then not the
// layout's key is refused, naming the table, its key and the key needed. The whole step is one
// transaction under an advisory lock, so runs started together take their turns; the first failing
// statement ends it with its error unchanged, and nothing of it is kept.
Status CreateAllRawTables(DbSession& db);

// The same for the given layouts, in the given order.
Status CreateRawTables(DbSession& db, std::span<const Layout> layouts);

// A transaction holding the advisory lock that every creation of tables waits on, so that two
// first runs do not both create one table.
Result<Transaction> BeginTableCreation(DbSession& db);

}  // namespace tarnwick
