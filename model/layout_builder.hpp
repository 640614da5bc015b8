#pragma once

// The vocabulary in which the record layouts are declared.

#include <initializer_list>
#include <string_view>
#include <vector>

#include "model/layout.hpp"

namespace tarnwick {

inline constexpr bool kKey = true;
inline constexpr bool kNotKey = false;

// A member whose column bears the same name as its source key.
constexpr Member Field(std::string_view name, std::string_view source_key, ValueKind kind,
                       bool key) {
    return Member{name, source_key, source_key, kind, key};
}

// A member stored in a column named otherwise than its source key.
constexpr Member RenamedField(std::string_view name, std::string_view source_key,
                              std::string_view column, ValueKind kind, bool key) {
    return Member{name, source_key, column, kind, key};
}

// A layout made of blocks and own members, spliced in the order given.
Layout ComposeLayout(std::string_view name, std::string_view table,
                     std::initializer_list<std::vector<Member>> parts);

// The blocks that layouts embed: MetaData first in every layout, BmUnitBasedModel second in the
// BM-unit layouts, TimeToTimeFromModel third in the level-pair and bid-offer layouts.
std::vector<Member> MetaData();
std::vector<Member> BmUnitBasedModel();
std::vector<Member> TimeToTimeFromModel();

// The three record catalogues, each in no particular order; the registry orders them.
std::vector<Layout> BmUnitLayouts();
std::vector<Layout> SystemAndMarketLayouts();
std::vector<Layout> ForecastLayouts();

}  // namespace tarnwick
