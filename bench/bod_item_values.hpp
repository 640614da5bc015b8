#pragma once

// The values of Insights BOD items as the JSON reader benchmark reads them: every field of every
// item as the Insights road keeps it (strings unescaped, numbers as their text, true and false as
// "T" and "F").

#include <array>
#include <string>
#include <string_view>

namespace tarnwick::bench {

// The fields of a BOD item, in the order the API sends them.
inline constexpr std::array<std::string_view, 12> kBodFields = {"dataset",
                                                                "settlementDate",
                                                                "settlementPeriod",
                                                                "timeFrom",
                                                                "levelFrom",
                                                                "timeTo",
                                                                "levelTo",
                                                                "pairId",
                                                                "offer",
                                                                "bid",
                                                                "nationalGridBmUnit",
                                                                "bmUnit"};

// One item's values by field; a field the item does not carry stays empty.
using BodItem = std::array<std::string, kBodFields.size()>;

// The place of a field in BodItem, or -1 for a field it does not keep.
inline int BodFieldIndex(std::string_view key) {
    for (std::size_t i = 0; i < kBodFields.size(); ++i) {
        if (kBodFields[i] == key) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace tarnwick::bench
