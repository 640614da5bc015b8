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
std::string CreateTableStatement(const Layout& layout);

}  // namespace tarnwick
