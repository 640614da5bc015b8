/*
 * Keeps a table of which record type was loaded for which settlement date from which source, so
 * that a later run can ask which dates are complete. Before the table is used it is compared with
 * the columns and key expected here; a foreign table of the same name is refused and never
 * altered, while a ledger that lacks newer columns gets them added. The writer gathers the
 * responses of one dataset and date and records a single entry when the last has been stored.
 * Reading returns only entries marked complete.
 */
#include "loading/load_ledger.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

#include "model/time/date_text.hpp"
#include "platform/quote_for_message.hpp"

namespace tarnwick {
namespace {

// Taken by every run while it creates or completes the ledger.
constexpr std::int64_t kLedgerCreationLock = 0x5441524e4c4f4144;  // "TARNLOAD"

struct LedgerColumn {
    std::string_view name;
    std::string_view type;  // as PostgreSQL's format_type writes it
};
// The type is compared word for word with what the server reports, so a short form such as
// timestamptz would not match. The same words go into ALTER TABLE. CreateLoadLedger spells the
// columns out once more in its CREATE TABLE, so a change here needs one there.
constexpr LedgerColumn kLedgerColumns[] = {
    {"record_type", "text"},
    {"settlement_date", "date"},
    {"source", "text"},
    {"rows_stored", "bigint"},
    {"loaded_at", "timestamp with time zone"},
    {"complete", "boolean"},
};
constexpr std::string_view kLedgerKey[] = {"record_type", "settlement_date", "source"};

// The pointer leads into the constant table above and stays valid; it is null for an unknown name.
const LedgerColumn* FindLedgerColumn(std::string_view name) {
    for (const LedgerColumn& column : kLedgerColumns) {
        if (column.name == name) {
            return &column;
        }
    }
    return nullptr;
}

// The table found under the ledger's name: its kind, columns and primary key.
struct FoundTable {
    bool exists = false;
    bool is_table = false;
    std::vector<std::pair<std::string, std::string>> columns;  // name and type
    std::vector<std::string> key;
};

// Looks only in the current schema. A view or other relation of this name counts as existing but
// not as a table, and its key is then not looked up. Ordinary and partitioned tables both qualify.
Result<FoundTable> FindLedgerTable(Transaction& db) {
    Result<PgResult> columns = db.Exec(
        "SELECT c.relkind IN ('r', 'p'), a.attname, format_type(a.atttypid, a.atttypmod) FROM "
        "pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace LEFT JOIN pg_attribute a ON "
        "a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped WHERE n.nspname = "
        "CURRENT_SCHEMA() AND c.relname = 'tarnwick_loads' ORDER BY a.attnum");
    if (!columns) {
        return columns.error();
    }
    FoundTable found;
    for (int row = 0; row < columns->num_tuples(); ++row) {
        // Thanks to the LEFT JOIN, a table without any columns still yields a row, so it is seen
        // as existing; its missing column name is skipped below.
        found.exists = true;
        found.is_table = columns->get(row, 0) == "t";
        if (!columns->get(row, 1).empty()) {
            found.columns.emplace_back(columns->get(row, 1), columns->get(row, 2));
        }
    }
    if (!found.is_table) {
        return found;
    }
    // Unnesting with ordinality keeps the columns in the order of the key, which a message to the
    // user then shows.
    Result<PgResult> key = db.Exec(
        "SELECT a.attname FROM pg_constraint k JOIN pg_class c ON c.oid = k.conrelid JOIN "
        "pg_namespace n ON n.oid = c.relnamespace CROSS JOIN LATERAL unnest(k.conkey) WITH "
        "ORDINALITY AS u(attnum, position) JOIN pg_attribute a ON a.attrelid = c.oid AND "
        "a.attnum = u.attnum WHERE k.contype = 'p' AND n.nspname = CURRENT_SCHEMA() AND "
        "c.relname = 'tarnwick_loads' ORDER BY u.position");
    if (!key) {
        return key.error();
    }
    for (int row = 0; row < key->num_tuples(); ++row) {
        found.key.emplace_back(key->get(row, 0));
    }
    return found;
}

std::string NameList(const auto& names) {
    std::vector<std::string> quoted;
    for (const auto& name : names) {
        quoted.push_back(QuoteForMessage(name));
    }
    return fmt::format("({})", fmt::join(quoted, ", "));
}

// What makes a table found under the ledger's name another than a ledger this program made
// (perhaps with fewer columns, by an earlier version); nothing when it is one.
std::optional<std::string> UnlikeTheLedger(const FoundTable& table) {
    if (!table.is_table) {
        return "it is not a table";
    }
    // Only columns that are present are judged; missing ones are no difference, since
    // CreateLoadLedger can add them. A missing key column is still caught, by the key comparison
    // below.
    for (const auto& [name, type] : table.columns) {
        const LedgerColumn* column = FindLedgerColumn(name);
        if (column == nullptr) {
            std::vector<std::string_view> names;
            for (const LedgerColumn& known : kLedgerColumns) {
                names.push_back(known.name);
            }
            return fmt::format("its column {} is none of the ledger's {}", QuoteForMessage(name),
                               NameList(names));
        }
        if (column->type != type) {
            return fmt::format("its column {} is {}, where the ledger's is {}",
                               QuoteForMessage(name), QuoteForMessage(type), column->type);
        }
    }
    // Both lists are sorted because the order of key columns makes no difference to ON CONFLICT: a
    // key of (source, record_type, settlement_date) passes. Sorting copies leaves table.key in its
    // own order for the message.
    std::vector<std::string_view> have(table.key.begin(), table.key.end());
    std::vector<std::string_view> wanted(std::begin(kLedgerKey), std::end(kLedgerKey));
    std::ranges::sort(have);
    std::ranges::sort(wanted);
    if (have != wanted) {
        return fmt::format("it has {}, where the ledger has the primary key {}",
                           table.key.empty() ? std::string("no primary key")
                                             : "the primary key " + NameList(table.key),
                           NameList(kLedgerKey));
    }
    return std::nullopt;
}

Error NotTheLedger(const std::string& differs) {
    return Error(fmt::format(
        "table \"tarnwick_loads\" is not this program's load ledger and is left as it is: {}",
        differs));
}

}  // namespace

// Changes nothing in the database. A ledger that does not exist yet passes, as does one with
// columns still to be added.
Status CheckLoadLedger(DbSession& db) {
    Result<Transaction> transaction = db.Begin();
    if (!transaction) {
        return transaction.error();
    }
    Result<FoundTable> found = FindLedgerTable(*transaction);
    if (!found) {
        return found.error();
    }
    if (std::optional<std::string> unlike =
            found->exists ? UnlikeTheLedger(*found) : std::nullopt) {
        return NotTheLedger(*unlike);
    }
    return transaction->Commit();
}

Status CreateLoadLedger(DbSession& db) {
    Result<Transaction> transaction = db.Begin();
    if (!transaction) {
        return transaction.error();
    }
    // The lock must come before the look at the table. A second run waits here until the first
    // one's transaction ends, and then finds the finished table instead of trying to create it
    // again. The server releases the lock with the transaction, so no unlock is needed.
    SqlParams lock;
    lock.Integer(kLedgerCreationLock);
    if (Result<PgResult> locked = transaction->Exec("SELECT pg_advisory_xact_lock($1)", lock);
        !locked) {
        return locked.error();
    }
    Result<FoundTable> found = FindLedgerTable(*transaction);
    if (!found) {
        return found.error();
    }
    if (!found->exists) {
        if (Result<PgResult> created = transaction->Exec(
                "CREATE TABLE tarnwick_loads (record_type text NOT NULL, settlement_date date NOT "
                "NULL, source text NOT NULL, rows_stored bigint NOT NULL, loaded_at timestamptz "
                "NOT NULL, complete boolean NOT NULL, PRIMARY KEY (record_type, "
                "settlement_date, source))");
            !created) {
            return created.error();
        }
        return transaction->Commit();
    }
    // Must come before the loop below, which would otherwise add columns to a table that belongs
    // to something else.
    if (std::optional<std::string> unlike = UnlikeTheLedger(*found)) {
        return NotTheLedger(*unlike);
    }
    for (const LedgerColumn& column : kLedgerColumns) {
        if (std::ranges::find(found->columns, column.name,
                              &std::pair<std::string, std::string>::first) !=
            found->columns.end()) {
            continue;
        }
        // The column is added without NOT NULL, as PostgreSQL refuses such a column without a
        // default once the table has rows.
        if (Result<PgResult> added = transaction->Exec(fmt::format(
                "ALTER TABLE tarnwick_loads ADD COLUMN {} {}", column.name, column.type));
            !added) {
            return added.error();
        }
        // Rows from before the column existed would hold NULL, which ReadLoadedDates does not
        // count as complete, so they are given a definite value. The update needs no WHERE: ALTER
        // TABLE keeps other writers out until the commit, so every row is an earlier one.
        if (column.name == "complete") {
            if (Result<PgResult> completed = transaction->Exec(
                    fmt::format("UPDATE tarnwick_loads SET complete = {}", kEarlierEntryComplete));
                !completed) {
                return completed.error();
            }
        }
    }
    return transaction->Commit();
}

// Loading the same type, date and source again replaces the entry: the row count is the new one,
// not a sum, and a complete entry can become incomplete. The parameters are bound in the order of
// $1 to $5.
Status RecordLoad(DbSession& db, const LoadEntry& entry) {
    SqlParams params;
    params.Text(entry.record_type)
        .TimeText(DateText(entry.settlement_date))
        .Text(entry.source)
        .Integer(entry.rows)
        .Text(entry.complete ? "true" : "false");
    Result<PgResult> written = db.Exec(
        "INSERT INTO tarnwick_loads (record_type, settlement_date, source, rows_stored, "
        "loaded_at, complete) VALUES ($1, $2, $3, $4, now(), $5) ON CONFLICT (record_type, "
        "settlement_date, source) DO UPDATE SET rows_stored = EXCLUDED.rows_stored, loaded_at = "
        "EXCLUDED.loaded_at, complete = EXCLUDED.complete",
        params);
    if (!written) {
        return written.error();
    }
    return kOk;
}

// Counts the responses of a dataset and date until tag.of_dataset of them are stored. With
// of_dataset 3 and calls of 100, 200 and 50 rows, the first two only add up and the third records
// 350. If a response never arrives here, no entry is written for that date.
Status LoadLedgerWriter::Stored(const ResponseTag& tag, std::int64_t rows,
                                std::chrono::sys_seconds asked_until) {
    // A response without a dataset or date cannot be given a ledger key, so it is passed over
    // without an error.
    if (tag.dataset.empty() || !tag.date) {
        return kOk;
    }
    const auto key = std::pair{tag.dataset, *tag.date};
    Pending& pending = pending_[key];
    pending.rows += rows;
    if (++pending.responses < tag.of_dataset) {
        return kOk;
    }
    // Copied out because erasing the entry leaves the reference `pending` dangling.
    const std::int64_t stored = pending.rows;
    pending_.erase(key);
    // Complete only if the run began strictly after the end of the time asked for; a run that
    // began at that very second is recorded as incomplete. The end used is the one passed with the
    // last response.
    return RecordLoad(db_,
                      LoadEntry{tag.dataset, *tag.date, source_, stored, run_began_ > asked_until});
}

// Both ends of the range are included, and a first day after the last gives an empty result.
// Entries whose complete is false or NULL are left out.
Result<LoadedDates> ReadLoadedDates(DbSession& db, std::string_view source,
                                    std::chrono::sys_days first, std::chrono::sys_days last) {
    SqlParams params;
    params.Text(source).TimeText(DateText(first)).TimeText(DateText(last));
    // The date is formatted explicitly, so its text has the shape DayOfText expects whatever date
    // style the session uses.
    Result<PgResult> rows = db.Exec(
        "SELECT record_type, to_char(settlement_date, 'YYYY-MM-DD') FROM tarnwick_loads WHERE "
        "source = $1 AND settlement_date BETWEEN $2 AND $3 AND complete",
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
    // The exact length and the dashes are checked first, so the fixed offsets below stay within
    // the text. "2021-3-04" fails here with 9 characters.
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
    // Refuses days the calendar does not have. Without it, 2021-02-30 would convert to March 2.
    if (!date.ok()) {
        return std::nullopt;
    }
    return std::chrono::sys_days{date};
}

}  // namespace tarnwick
