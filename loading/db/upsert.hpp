#pragma once

// The insert with update on conflict: rows of one layout written into its table in one
// transaction, in statements of at most 1000 rows; a row whose key is already in the table has
// its other columns and "updated_on" replaced, while "id" and "created_on" stay.

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "loading/db/session.hpp"
#include "model/layout.hpp"
#include "platform/error.hpp"

namespace tarnwick {

inline constexpr std::size_t kMaxRowsPerInsert = 1000;

// The statement for row_count rows: every column but "id", the key as conflict target, and
// every column but the key and "created_on" taken from the new row on conflict.
std::string UpsertStatement(const Layout& layout, std::size_t row_count);

// Writes the rows, or none of them. Row stamps left unset get the time of their batch. Within
// one statement only the last row of each key is sent, since the server refuses to update one
// row twice in a statement, and the rows go in key order, so that runs writing the same keys
// lock them in one order; across statements the later row wins.
Status InsertWithUpdateOnConflict(DbSession& db, const Layout& layout, std::vector<Row> rows);

// Makes `count` rows from row `start` on, or says why it cannot.
using RowSource = std::function<Result<std::vector<Row>>(std::size_t start, std::size_t count)>;

// The same for row_count rows made one statement's worth at a time, each while the server
// writes the ones before; rows that cannot be made fail the whole, with the source's error.
Status InsertWithUpdateOnConflict(DbSession& db, const Layout& layout, std::size_t row_count,
                                  const RowSource& rows);

}  // namespace tarnwick
