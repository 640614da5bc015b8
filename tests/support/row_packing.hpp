#pragma once

// Rows packed from values and back, so that a test can write the rows it stores and compare the
// rows it reads as values.

#include <vector>

#include "model/packed_rows.hpp"

namespace tarnwick {

// The rows packed in their order.
inline PackedRows Packed(const std::vector<Row>& rows) {
    PackedRows packed;
    for (const Row& row : rows) {
        packed.Add(row);
    }
    return packed;
}

// Each row's values in turn.
inline std::vector<Row> UnpackedRows(const PackedRows& packed) {
    std::vector<Row> rows;
    rows.reserve(packed.size());
    for (std::size_t i = 0; i < packed.size(); ++i) {
        rows.push_back(packed.Get(i));
    }
    return rows;
}

}  // namespace tarnwick
