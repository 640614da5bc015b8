#pragma once

// The primary keys that earlier versions gave tables, each with the key that replaces it. A
// table found with exactly its former key is brought to the new one when tables are completed;
// the rows stay, since every new key only adds columns to the former one.

#include <span>
#include <string_view>
#include <vector>

namespace tarnwick {

struct KeyMigration {
    std::string_view table;
    std::vector<std::string_view> former_key;
    std::vector<std::string_view> new_key;  // the layout's key, in member order
};

std::span<const KeyMigration> KeyMigrations();

// The migration of the table, or none.
const KeyMigration* FindKeyMigration(std::string_view table);

}  // namespace tarnwick
