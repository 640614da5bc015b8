/*
 * Keeps the follow positions in a PostgreSQL table and moves them together with the data they
 * describe. The table must be created before cursors are read or a poll is saved; the status
 * report alone copes without it. Reading turns the stored times into whole seconds since the
 * epoch, and saving writes a poll's rows and then the cursor in one transaction. A cursor
 * therefore never points past rows that failed to be stored.
 */
#include "loading/follow_cursors.hpp"

#include <fmt/format.h>

#include <charconv>
#include <system_error>

#include "loading/sql_params.hpp"
#include "loading/upsert.hpp"
#include "model/table_definition.hpp"

namespace tarnwick {
namespace {

// Accepts the text only if all of it is one number: "12x", an empty text and a value beyond 64
// bits all give nothing.
std::optional<std::int64_t> IntegerOf(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (failed != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::chrono::sys_seconds SecondsSinceEpoch(std::int64_t seconds) {
    return std::chrono::sys_seconds{std::chrono::seconds{seconds}};
}

}  // namespace

Status CreateFollowCursors(DbSession& db) {
    // The primary key is also the conflict target of the insert in SavePollWithCursor, so the two
    // must name the same columns.
    Result<PgResult> created = db.Exec(
        "CREATE TABLE IF NOT EXISTS tarnwick_cursors (record_type text NOT NULL, table_family "
        "text NOT NULL, position timestamptz NOT NULL, newest_item timestamptz, updated_at "
        "timestamptz NOT NULL, PRIMARY KEY (record_type, table_family))");
    if (!created) {
        return created.error();
    }
    return kOk;
}

Result<std::map<std::string, FollowCursor, std::less<>>> ReadFollowCursors(
    DbSession& db, std::string_view family) {
    SqlParams params;
    params.Text(family);
    Result<PgResult> rows = db.Exec(
        "SELECT record_type, extract(epoch FROM position)::bigint, extract(epoch FROM "
        "newest_item)::bigint FROM tarnwick_cursors WHERE table_family = $1",
        params);
    if (!rows) {
        return rows.error();
    }
    std::map<std::string, FollowCursor, std::less<>> cursors;
    for (int row = 0; row < rows->num_tuples(); ++row) {
        std::optional<std::int64_t> position = IntegerOf(rows->get(row, 1));
        if (!position) {
            // A row whose position cannot be read is left out, so its record type looks as if it
            // had no cursor yet.
            continue;
        }
        FollowCursor cursor{.position = SecondsSinceEpoch(*position), .newest_item = {}};
        if (!rows->is_null(row, 2)) {
            if (std::optional<std::int64_t> newest = IntegerOf(rows->get(row, 2))) {
                cursor.newest_item = SecondsSinceEpoch(*newest);
            }
        }
        // Within one family the primary key allows a record type once, so emplace never meets an
        // existing entry.
        cursors.emplace(std::string(rows->get(row, 0)), cursor);
    }
    return cursors;
}

Result<std::size_t> SavePollWithCursor(DbSession& db, std::vector<ParsedResponse>& answers,
                                       std::string_view record_type, std::string_view family,
                                       const FollowCursor& cursor, SavedRecordTally* tally) {
    // Every return before the commit at the end leaves the transaction uncommitted, including the
    // groups already sent in it.
    Result<Transaction> transaction = db.Begin();
    if (!transaction) {
        return transaction.error();
    }
    std::vector<std::pair<std::string, std::size_t>> stored;
    std::size_t rows = 0;
    for (ParsedResponse& answer : answers) {
        for (LayoutRows& group : answer.rows) {
            if (group.rejected) {
                return *group.rejected;
            }
            // Taken before the rows are moved into the upsert. The caller's answers give up their
            // rows here and must not be read for them afterwards. Rows sharing a key are each
            // counted.
            const std::size_t count = group.rows.size();
            if (count == 0) {
                continue;
            }
            if (Status sent =
                    UpsertInTransaction(*transaction, *group.layout, std::move(group.rows));
                !sent) {
                return sent.error();
            }
            stored.emplace_back(TableLabel(*group.layout), count);
            rows += count;
        }
    }
    SqlParams params;
    params.Text(record_type).Text(family).Timestamp(cursor.position);
    // Without a newest item there is no fourth parameter to refer to, so a literal NULL stands in
    // its place. On conflict the coalesce then keeps the newest item already stored, so a poll
    // that brought none does not erase it. The position, in contrast, is always replaced by the
    // one given.
    std::string newest = "NULL";
    if (cursor.newest_item) {
        params.Timestamp(*cursor.newest_item);
        newest = "$4";
    }
    if (Result<PgResult> advanced = transaction->Exec(
            fmt::format(
                "INSERT INTO tarnwick_cursors (record_type, table_family, position, newest_item, "
                "updated_at) VALUES ($1, $2, $3, {0}, now()) ON CONFLICT (record_type, "
                "table_family) DO UPDATE SET position = EXCLUDED.position, newest_item = "
                "coalesce(EXCLUDED.newest_item, tarnwick_cursors.newest_item), updated_at = "
                "EXCLUDED.updated_at",
                newest),
            params);
        !advanced) {
        return advanced.error();
    }
    if (Status committed = transaction->Commit(); !committed) {
        return committed.error();
    }
    // The tally is touched only after the commit, so a poll that fails adds nothing to it. It may
    // be null. A table with rows in several answers is added once for each group.
    if (tally != nullptr) {
        for (const auto& [table, count] : stored) {
            tally->Add(table, count);
        }
    }
    return rows;
}

Result<std::string> FollowStatusReport(DbSession& db) {
    // to_regclass gives NULL for an unknown table, where selecting from it would be an error, so a
    // database that was never followed yields an empty report.
    Result<PgResult> exists = db.Exec("SELECT to_regclass('tarnwick_cursors') IS NOT NULL");
    if (!exists) {
        return exists.error();
    }
    if (exists->num_tuples() == 0 || exists->get(0, 0) != "t") {
        return std::string();
    }
    // All times are rendered in UTC whatever the session's time zone. Joining NULL to a text gives
    // NULL, so a cursor without a newest item shows "none" and a lag of "unknown". The lag is
    // measured by the server's clock.
    Result<PgResult> rows = db.Exec(
        "SELECT record_type, table_family, to_char(position AT TIME ZONE 'UTC', 'YYYY-MM-DD "
        "HH24:MI:SS'), coalesce(to_char(newest_item AT TIME ZONE 'UTC', 'YYYY-MM-DD "
        "HH24:MI:SS') || ' UTC', 'none'), coalesce(extract(epoch FROM now() - "
        "newest_item)::bigint::text || ' s', 'unknown'), to_char(updated_at AT TIME ZONE 'UTC', "
        "'YYYY-MM-DD HH24:MI:SS') FROM tarnwick_cursors ORDER BY record_type, table_family");
    if (!rows) {
        return rows.error();
    }
    std::string report;
    for (int row = 0; row < rows->num_tuples(); ++row) {
        report += fmt::format("{} ({}): cursor {} UTC, newest item {}, lag {}, polled {} UTC\n",
                              rows->get(row, 0), rows->get(row, 1), rows->get(row, 2),
                              rows->get(row, 3), rows->get(row, 4), rows->get(row, 5));
    }
    return report;
}

}  // namespace tarnwick
