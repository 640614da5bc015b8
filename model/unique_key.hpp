#pragma once

// A table's key as a unique index over columns and expressions of them, and the revision that
// orders the versions of one key.

#include <string_view>

namespace tarnwick {

// One part of the key: a column, or where `fallback` is given coalesce(column, fallback) (a unit
// named by bmUnit or, where that is null, by nationalGridBmUnit), or where `hashed` md5(column)
// (a long text that a btree index cannot hold). A NULL is one value of the key.
struct NativeKeyPart {
    std::string_view column;
    std::string_view fallback = {};
    bool hashed = false;
};

// coalesce(bm_unit, national_grid_bm_unit): the unit of most BM-unit datasets.
inline constexpr NativeKeyPart kUnitKey{"bm_unit", "national_grid_bm_unit"};

enum class RevisionOrder {
    value,           // the column's own order (time, number); NULL ranks lowest
    settlement_run,  // II < SF < R1 < R2 < R3 < RF < DF; NULL or another value ranks lowest
};

struct NativeRevisionPart {
    std::string_view column;
    RevisionOrder order = RevisionOrder::value;
};

}  // namespace tarnwick
