/*
 * Keeps the record of which settlement dates were stored, for which record type and from which
 * source. CreateLoadLedger has to run first, as the other statements expect the table and its
 * columns. LoadLedgerWriter adds up the responses of a date in memory and passes the total to
 * RecordLoad once the last one has arrived. ReadLoadedDates returns the entries as a set, reading
 * each date through DayOfText.
 */
#include "loading/db/load_ledger.hpp"

#include <fmt/format.h>

#include <charconv>
#include <set>

#include "utils/time/date_text.hpp"

namespace tarnwick {
namespace {

// Taken by every run while it creates or completes the ledger.
constexpr std::int64_t kLedgerCreationLock = 0x5441524e4c4f4144;  // "TARNLOAD"

struct LedgerColumn {
    std::string_view name;
    std::string_view type;
};
// Used to complete an existing table. The types carry no NOT NULL, unlike those in CREATE TABLE,
// because rows already there have no value for a new column. A column added here belongs in CREATE
// TABLE too.
constexpr LedgerColumn kLedgerColumns[] = {
    {"record_type", "text"},   {"settlement_date", "date"},  {"source", "text"},
    {"rows_stored", "bigint"}, {"loaded_at", "timestamptz"},
};

std::string DayText(std::chrono::sys_days day) {
    return DateText(std::chrono::year_month_day{day});
}

}  // namespace

Status CreateLoadLedger(DbSession& db) {
    Result<Transaction> transaction = db.Begin();
    if (!transaction) {
        return transaction.error();
    }
    SqlParams lock;
    lock.Integer(kLedgerCreationLock);
    // The lock comes before the look at the columns; otherwise two runs could both find no table
    // and both try to create it. It is released when the transaction ends, so there is no unlock.
    if (Result<PgResult> locked = transaction->Exec("SELECT pg_advisory_xact_lock($1)", lock);
        !locked) {
        return locked.error();
    }
    Result<PgResult> columns = transaction->Exec(
        "SELECT column_name FROM information_schema.columns WHERE table_schema = "
        "CURRENT_SCHEMA() AND table_name = 'tarnwick_loads'");
    if (!columns) {
        return columns.error();
    }
    // No columns in the current schema means no table there; one of the same name in another
    // schema does not count.
    if (columns->num_tuples() == 0) {
        if (Result<PgResult> created = transaction->Exec(
                "CREATE TABLE tarnwick_loads (record_type text NOT NULL, settlement_date date NOT "
                "NULL, source text NOT NULL, rows_stored bigint NOT NULL, loaded_at timestamptz "
                "NOT NULL, PRIMARY KEY (record_type, settlement_date, source))");
            !created) {
            return created.error();
        }
        return transaction->Commit();
    }
    std::set<std::string, std::less<>> existing;
    for (int row = 0; row < columns->num_tuples(); ++row) {
        existing.emplace(columns->get(row, 0));
    }
    for (const LedgerColumn& column : kLedgerColumns) {
        // Columns are compared by name only, so an existing one keeps its type.
        if (existing.contains(column.name)) {
            continue;
        }
        if (Result<PgResult> added = transaction->Exec(fmt::format(
                "ALTER TABLE tarnwick_loads ADD COLUMN {} {}", column.name, column.type));
            !added) {
            return added.error();
        }
    }
    return transaction->Commit();
}

Status RecordLoad(DbSession& db, const LoadEntry& entry) {
    SqlParams params;
    params.Text(entry.recordType)
        .TimeText(DayText(entry.settlementDate))
        .Text(entry.source)
        .Integer(entry.rows);
    // One statement inserts or updates, so two writers of the same entry cannot collide between a
    // check and a write. ON CONFLICT relies on the primary key over these three columns.
    Result<PgResult> written = db.Exec(
        "INSERT INTO tarnwick_loads (record_type, settlement_date, source, rows_stored, "
        "loaded_at) VALUES ($1, $2, $3, $4, now()) ON CONFLICT (record_type, settlement_date, "
        "source) DO UPDATE SET rows_stored = EXCLUDED.rows_stored, loaded_at = "
        "EXCLUDED.loaded_at",
        params);
    if (!written) {
        return written.error();
    }
    return kOk;
}

Status LoadLedgerWriter::Stored(std::string_view recordType, std::chrono::sys_days date,
                                std::size_t responses, std::int64_t rows) {
    const auto key = std::pair{std::string(recordType), date};
    Pending& pending = pending_[key];
    pending.rows += rows;
    // With responses = 2, a first call with 5760 rows only counts, and a second with 240 writes
    // 6000. Calls for one date must therefore agree on the number of responses.
    if (++pending.responses < responses) {
        return kOk;
    }
    // The total is copied first because erase destroys what pending refers to. The entry is gone
    // before the write, so a failed write leaves no total behind.
    const std::int64_t stored = pending.rows;
    pending_.erase(key);
    return RecordLoad(db_, LoadEntry{recordType, date, source_, stored});
}

Result<LoadedDates> ReadLoadedDates(DbSession& db, std::string_view source,
                                    std::chrono::sys_days first, std::chrono::sys_days last) {
    SqlParams params;
    params.Text(source).TimeText(DayText(first)).TimeText(DayText(last));
    // to_char gives the form DayOfText reads, whatever date style the session uses.
    Result<PgResult> rows = db.Exec(
        "SELECT record_type, to_char(settlement_date, 'YYYY-MM-DD') FROM tarnwick_loads WHERE "
        "source = $1 AND settlement_date BETWEEN $2 AND $3",
        params);
    if (!rows) {
        return rows.error();
    }
    LoadedDates loaded;
    for (int row = 0; row < rows->num_tuples(); ++row) {
        if (std::optional<std::chrono::sys_days> day = DayOfText(rows->get(row, 1))) {
            loaded.emplace(std::string(rows->get(row, 0)), *day);
        }
    }
    return loaded;
}

std::optional<std::chrono::sys_days> DayOfText(std::string_view text) {
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    // The length check comes first, so the fixed positions read below lie inside the text.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    const char* begin = text.data();
    if (std::from_chars(begin, begin + 4, year).ec != std::errc{} ||
        std::from_chars(begin + 5, begin + 7, month).ec != std::errc{} ||
        std::from_chars(begin + 8, begin + 10, day).ec != std::errc{}) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{month},
                                           std::chrono::day{day}};
    // Numbers that parse can still name no real day, such as 2024-02-30.
    if (!date.ok()) {
        return std::nullopt;
    }
    return std::chrono::sys_days{date};
}

}  // namespace tarnwick
