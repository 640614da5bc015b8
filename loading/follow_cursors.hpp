#pragma once

// How far `follow` has followed each dataset: the table tarnwick_cursors, one row per record type
// and table family, advanced in the transaction that stores a poll's rows.

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "loading/saved_record_tally.hpp"
#include "loading/session.hpp"
#include "model/record.hpp"
#include "platform/error.hpp"

namespace tarnwick {

struct FollowCursor {
    // Where the next poll starts from: for a dataset followed by publication time, the greatest
    // publishTime stored.
    std::chrono::sys_seconds position{};
    // The newest item stored, as its publication or event time says, when known.
    std::optional<std::chrono::sys_seconds> newest_item;
};

// Creates tarnwick_cursors unless it exists.
Status CreateFollowCursors(DbSession& db);

// The cursors of a table family, by record type.
Result<std::map<std::string, FollowCursor, std::less<>>> ReadFollowCursors(DbSession& db,
                                                                           std::string_view family);

// Stores the rows of every answer of one poll and moves the record type's cursor to `cursor`, all
// in one transaction: a poll is stored whole with its cursor, or not at all. A group its reader
// rejected fails the poll with the reader's error. Returns the rows stored; each table's rows are
// added to `tally` once committed.
Result<std::size_t> SavePollWithCursor(DbSession& db, std::vector<ParsedResponse>& answers,
                                       std::string_view record_type, std::string_view family,
                                       const FollowCursor& cursor, SavedRecordTally* tally);

// One line per followed record type: "FREQ (legacy): cursor 2026-12-18 02:10:00 UTC, newest item
// 2026-12-18 02:09:45 UTC, lag 15 s, polled 2026-12-18 02:10:03 UTC"; empty when nothing was
// ever followed. Reads only.
Result<std::string> FollowStatusReport(DbSession& db);

}  // namespace tarnwick
