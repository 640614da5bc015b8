#pragma once

// The insert with update on conflict: rows of one layout written into its table in one
// transaction; a row whose key is already in the table has its other columns and "updated_on"
// replaced, while "id" and "created_on" stay. A group of a few thousand rows goes in statements
// of at most 1000 rows of values; a larger one in statements that carry each column of up to
// kMaxRowsPerArrayInsert rows as one array, which the server reads with far less work.

#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "loading/session.hpp"
#include "model/layout.hpp"
#include "model/packed_rows.hpp"
#include "platform/error.hpp"

namespace tarnwick {

inline constexpr std::size_t kMaxRowsPerInsert = 1000;
inline constexpr std::size_t kMaxRowsPerArrayInsert = 5000;
// The most rows of a group written as statements of values.
inline constexpr std::size_t kMaxRowsAsValues = 4000;

// How often a group whose transaction the server ended to break a deadlock or a serialization
// conflict is tried again, each time logged.
inline constexpr int kConflictRetries = 3;

// The statement for row_count rows: every column but "id", the key as conflict target, and
// every column but the key and "created_on" taken from the new row on conflict. A native table's
// target is its unique index's expressions, and the update happens only where the new row's
// revision is not earlier than the stored one's.
std::string UpsertStatement(const Layout& layout, std::size_t row_count);

// The same for rows given as one array per column: INSERT INTO "T" (...) SELECT * FROM
// unnest($1::text[],...), whatever the number of rows.
std::string ArrayUpsertStatement(const Layout& layout);

// " ON CONFLICT (key columns) DO UPDATE SET ...", the end of both statements.
std::string ConflictClause(const Layout& layout);

// What a write did to the values besides storing them.
struct UpsertNotes {
    // The text columns in which a NUL character was stored as U+FFFD.
    std::set<std::string_view> nul_columns;
};

// Writes the rows, or none of them. Row stamps left unset get the time of the write. Only the
// last row of each key is sent, since the server refuses to update one row twice in a
// statement, and every statement's rows go in one key order across the whole write, so that
// writes of the same keys lock them in one order and do not deadlock. A write the server still
// ends for a deadlock or a serialization conflict is tried again, at most kConflictRetries
// times.
// Of a native table's rows of one key, the one of the latest revision is sent instead.
Status InsertWithUpdateOnConflict(DbSession& db, const Layout& layout, PackedRows rows,
                                  UpsertNotes* notes = nullptr);

// A write of rows that come in parts, in one transaction: each part goes as it comes, in its own
// key order, one row of each key, while the next part is read. Between rows of one key in
// different parts the conflict rule decides: the later part's wins, and of a native table the
// later revision's. Commit commits them all, or none. A write the server ends for a deadlock or a
// serialization conflict is written again whole in one key order, as above. Dropped before
// Commit, nothing of it is stored.
class PartedUpsert {
  public:
    PartedUpsert(DbSession& db, const Layout& layout, UpsertNotes* notes);
    PartedUpsert(const PartedUpsert&) = delete;
    PartedUpsert& operator=(const PartedUpsert&) = delete;
    ~PartedUpsert();

    // Sends the part's rows; the rows are kept until Commit, for a write again.
    Status Add(PackedRows part);
    Status Commit();

  private:
    struct Parts;

    DbSession& db_;
    const Layout& layout_;
    UpsertNotes* notes_;
    std::unique_ptr<Parts> parts_;
    std::optional<Transaction> transaction_;
    Status sending_ = kOk;  // the first failure of a send
};

// Writes the rows into `transaction`, which the caller commits with whatever else it holds, in
// the key order and statements of the write above; a conflict is the caller's to try again.
Status UpsertInTransaction(Transaction& transaction, const Layout& layout, PackedRows rows);

}  // namespace tarnwick
