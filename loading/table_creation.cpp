/*
 * Creates the tables of the given layouts or brings existing ones up to them, all in one
 * transaction. BeginTableCreation opens it and takes an advisory lock; CreateRawTables then sends
 * each layout either to a CREATE TABLE or to CompleteTable, which adds columns, migrates a former
 * key and checks the result. The first error returns at once, and Commit is reached only when each
 * layout has gone through.
 */
#include "loading/table_creation.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <string>

#include "loading/key_migrations.hpp"
#include "model/registry.hpp"
#include "model/table_definition.hpp"

namespace tarnwick {
namespace {

// The advisory lock of BeginTableCreation.
constexpr std::int64_t kTableCreationLock = 0x5441524e5749434b;  // "TARNWICK"

// A failed check counts as "missing": the CREATE TABLE that follows then reports the fault.
bool TableExists(Transaction& db, const Layout& layout) {
    SqlParams params;
    // The second parameter keeps a view of the same name from counting as the table.
    params.Text(layout.table).Text("BASE TABLE");
    Result<PgResult> count = db.Exec(
        "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = CURRENT_SCHEMA() "
        "AND table_name = $1 AND table_type = $2",
        params);
    // The count is compared as text. A failed query or an unexpected number of rows also gives
    // false.
    return count && count->num_tuples() == 1 && count->get(0, 0) != "0";
}

// The table's column names; none when they cannot be read.
std::set<std::string, std::less<>> ExistingColumns(Transaction& db, const Layout& layout) {
    SqlParams params;
    params.Text(layout.table);
    Result<PgResult> columns = db.Exec(
        "SELECT column_name FROM information_schema.columns WHERE table_catalog = "
        "CURRENT_DATABASE() AND table_schema = CURRENT_SCHEMA() AND table_name = $1",
        params);
    std::set<std::string, std::less<>> names;
    // After a failed query the set stays empty, and AddMissingColumns then tries to add the
    // layout's columns from the first on, until a statement fails.
    if (columns) {
        for (int row = 0; row < columns->num_tuples(); ++row) {
            names.emplace(columns->get(row, 0));
        }
    }
    return names;
}

Status AddMissingColumns(Transaction& db, const Layout& layout) {
    std::set<std::string, std::less<>> existing = ExistingColumns(db, layout);
    for (const Member& member : layout.members) {
        // Only names are compared: an existing column keeps its type, and columns the layout does
        // not know are left alone. A table with a and b and a layout with a, b and c gives one
        // ALTER, for c.
        if (existing.contains(member.column)) {
            continue;
        }
        // Identifiers cannot be sent as parameters, so they are quoted into the statement.
        std::string alter = fmt::format("ALTER TABLE {} ADD {} {}", QuoteIdentifier(layout.table),
                                        QuoteIdentifier(member.column), ColumnType(member.kind));
        if (Result<PgResult> added = db.Exec(alter); !added) {
            return added.error();
        }
    }
    return kOk;
}

// A table's primary key: the constraint's name and its columns in key order.
struct PrimaryKey {
    std::string constraint;  // empty when the table has none
    std::vector<std::string> columns;
};

Result<PrimaryKey> PrimaryKeyOf(Transaction& db, const Layout& layout) {
    SqlParams params;
    params.Text(layout.table);
    // conkey lists the key's columns by number. WITH ORDINALITY keeps their place in that list and
    // ORDER BY restores it, which matters because SameColumns compares in order.
    Result<PgResult> key = db.Exec(
        "SELECT c.conname, a.attname FROM pg_constraint c JOIN pg_class t ON t.oid = c.conrelid "
        "JOIN pg_namespace n ON n.oid = t.relnamespace CROSS JOIN LATERAL unnest(c.conkey) WITH "
        "ORDINALITY AS k(attnum, position) JOIN pg_attribute a ON a.attrelid = t.oid AND "
        "a.attnum = k.attnum WHERE c.contype = 'p' AND n.nspname = CURRENT_SCHEMA() AND "
        "t.relname = $1 ORDER BY k.position",
        params);
    if (!key) {
        return key.error();
    }
    PrimaryKey found;
    // Each row repeats the constraint's name beside one column. A table without a primary key
    // gives no rows, so both fields stay empty.
    for (int row = 0; row < key->num_tuples(); ++row) {
        found.constraint = key->get(row, 0);
        found.columns.emplace_back(key->get(row, 1));
    }
    return found;
}

bool SameColumns(const std::vector<std::string>& columns,
                 const std::vector<std::string_view>& wanted) {
    // The form with both ends also compares the lengths: a key that is only the beginning of the
    // other is not equal. The order counts here, unlike in CheckKey.
    return std::equal(columns.begin(), columns.end(), wanted.begin(), wanted.end());
}

std::string ColumnList(const auto& columns) {
    // For messages only: the names are not quoted, as in (a, b).
    return fmt::format("({})", fmt::join(columns, ", "));
}

// Brings a table found with a former key of the declared migrations to its new key; any other
// key is left as it is.
Status MigrateFormerKey(Transaction& db, const Layout& layout, PrimaryKey& key) {
    const KeyMigration* migration = FindKeyMigration(layout.table);
    if (migration == nullptr || !SameColumns(key.columns, migration->former_key)) {
        return kOk;
    }
    std::vector<std::string> columns;
    for (std::string_view column : migration->new_key) {
        columns.push_back(QuoteIdentifier(column));
    }
    // Dropping and adding in one statement means a refused new key leaves the old one in place.
    // The server refuses it when existing rows hold NULLs or duplicates in the new columns.
    std::string alter = fmt::format("ALTER TABLE {} DROP CONSTRAINT {}, ADD PRIMARY KEY ({})",
                                    QuoteIdentifier(layout.table), QuoteIdentifier(key.constraint),
                                    fmt::join(columns, ","));
    if (Result<PgResult> migrated = db.Exec(alter); !migrated) {
        return migrated.error();
    }
    // CheckKey runs next on this same object and must see the new columns. The constraint's name
    // is still the former one and is not read again.
    key.columns.assign(migration->new_key.begin(), migration->new_key.end());
    return kOk;
}

// The upsert names the layout's key as its conflict target, which needs a table keyed by
// exactly those columns (in any order).
Status CheckKey(const Layout& layout, const PrimaryKey& key) {
    std::vector<std::string_view> wanted = KeyColumns(layout);
    std::vector<std::string_view> have(key.columns.begin(), key.columns.end());
    // Sorted copies make the comparison independent of order, so a key (b, a) passes for (a, b)
    // but (a) alone does not. `wanted` and key.columns keep their own order for the messages.
    std::vector<std::string_view> wanted_set = wanted;
    std::sort(have.begin(), have.end());
    std::sort(wanted_set.begin(), wanted_set.end());
    if (have == wanted_set) {
        return kOk;
    }
    if (key.columns.empty()) {
        return Error(fmt::format("table \"{}\" has no primary key; this program needs {}",
                                 layout.table, ColumnList(wanted)));
    }
    return Error(fmt::format("table \"{}\" has the primary key {}; this program needs {}",
                             layout.table, ColumnList(key.columns), ColumnList(wanted)));
}

// Adds the missing columns, brings a former key to the new one and checks the key.
Status CompleteTable(Transaction& db, const Layout& layout) {
    // Columns come first because a new key may include one that was just added. The key is read
    // before the migration, which needs the constraint's name to drop it.
    if (Status added = AddMissingColumns(db, layout); !added) {
        return added;
    }
    Result<PrimaryKey> key = PrimaryKeyOf(db, layout);
    if (!key) {
        return key.error();
    }
    if (Status migrated = MigrateFormerKey(db, layout, *key); !migrated) {
        return migrated;
    }
    return CheckKey(layout, *key);
}

}  // namespace

Status CreateAllRawTables(DbSession& db) {
    return CreateRawTables(db, AllLayouts());
}

Result<Transaction> BeginTableCreation(DbSession& db) {
    Result<Transaction> transaction = db.Begin();
    if (!transaction) {
        return transaction;
    }
    SqlParams lock;
    lock.Integer(kTableCreationLock);
    // Waits until another holder's transaction has ended, so two programs starting together do not
    // both find a table missing and both create it. The server releases the lock at the end of
    // this transaction; there is no unlock to call.
    if (Result<PgResult> locked = transaction->Exec("SELECT pg_advisory_xact_lock($1)", lock);
        !locked) {
        return locked.error();
    }
    return transaction;
}

Status CreateRawTables(DbSession& db, std::span<const Layout> layouts) {
    Result<Transaction> transaction = BeginTableCreation(db);
    if (!transaction) {
        return transaction.error();
    }
    for (const Layout& layout : layouts) {
        // Must run under the lock taken above, or the answer could be out of date by the time the
        // table is created.
        if (TableExists(*transaction, layout)) {
            if (Status completed = CompleteTable(*transaction, layout); !completed) {
                return completed;
            }
        } else if (Result<PgResult> created = transaction->Exec(CreateTableStatement(layout));
                   !created) {
            return created.error();
        }
    }
    return transaction->Commit();
}

}  // namespace tarnwick
