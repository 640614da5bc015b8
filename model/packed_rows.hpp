#pragma once

// Rows of one layout kept as their values' bytes, one row after another in large blocks: a row
// costs what its values hold (a BOD row about 190 bytes) rather than a vector of variants
// (about 700), so a response of 100,000 rows waits for its write in a fraction of the memory.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/layout.hpp"

namespace tarnwick {

class PackedRows {
  public:
    // Adds a row after the others.
    void Add(const Row& row);
    // Gives row `i` the values of `row`. The bytes it held are left unused.
    void Replace(std::size_t i, const Row& row);
    // Keeps the rows for which `keep(row)` holds, in their order.
    template <class Predicate>
    void KeepIf(Predicate keep);

    std::size_t size() const { return starts_.size(); }
    bool empty() const { return starts_.empty(); }

    // Row `i` as values.
    Row Get(std::size_t i) const;
    // The same into `row`, reusing its room: rows read one after another allocate little.
    void Get(std::size_t i, Row& row) const;

  private:
    // Appends the values of `row` to the blocks and returns where they begin.
    std::uint64_t Store(const Row& row);

    // The rows' values, each value its alternative's index and then its bytes. A block is
    // filled and never grown, so that rows are neither copied nor held twice as more arrive.
    std::vector<std::string> blocks_;
    std::vector<std::uint64_t> starts_;  // of each row: its block, then its offset in it
    std::size_t width_ = 0;              // values in a row: the same in every row of a layout
    std::string row_bytes_;              // the row being stored
};

template <class Predicate>
void PackedRows::KeepIf(Predicate keep) {
    PackedRows kept;
    Row row;
    for (std::size_t i = 0; i < size(); ++i) {
        Get(i, row);
        if (keep(row)) {
            kept.Add(row);
        }
    }
    *this = std::move(kept);
}

}  // namespace tarnwick
