#pragma once

// What the database needs to know about a layout's table, read from the layout's declaration.

#include <string>
#include <string_view>
#include <vector>

#include "model/layout.hpp"

namespace tarnwick {

// The column type of a value kind, as written in CREATE TABLE and ALTER TABLE.
std::string_view ColumnType(ValueKind kind);

// The columns of the layout's key members, in member order.
std::vector<std::string_view> KeyColumns(const Layout& layout);

// An identifier between double quotes. Only the layouts' fixed names are ever quoted, and none
// holds a double quote; one would be doubled.
std::string QuoteIdentifier(std::string_view name);

// CREATE TABLE "T" ("c1" type1,...,"cn" typen,PRIMARY KEY ("k1",...,"km")), with no other blanks.
// A native table ("S"."T") has NOT NULL on each column not marked nullable and no primary key:
// its key is the unique index of UniqueIndexStatement.
std::string CreateTableStatement(const Layout& layout);

// The table as statements name it: "T", or "S"."T" for a native table.
std::string QualifiedTable(const Layout& layout);

// The table as messages and the ledger name it: T, or S.T for a native table.
std::string TableLabel(const Layout& layout);

// The expressions of a native table's unique key, as its index and the conflict target write
// them: "c", (coalesce("c","f")), (md5("c")). Empty for a legacy table.
std::vector<std::string> UniqueKeyExpressions(const Layout& layout);

// CREATE UNIQUE INDEX IF NOT EXISTS "T_key" ON "S"."T" (...) NULLS NOT DISTINCT: a NULL is one
// value of the key.
std::string UniqueIndexStatement(const Layout& layout);

// " WHERE ..." after ON CONFLICT ... DO UPDATE SET: the row is replaced only by a row of the same
// or a later revision (a NULL ranking lowest); empty when the layout has no revision.
std::string RevisionCondition(const Layout& layout);

}  // namespace tarnwick
