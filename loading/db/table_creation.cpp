#include "loading/db/table_creation.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <string>

#include "model/registry.hpp"
#include "model/table_definition.hpp"

namespace tarnwick {
namespace {

// The advisory lock that runs creating the same tables wait on, so that two first runs do not
// both create one table.
constexpr std::int64_t kTableCreationLock = 0x5441524e5749434b;  // "TARNWICK"

// A primary key that an earlier version gave a table, replaced by the layout's own key.
struct FormerKey {
    std::string_view table;
    std::vector<std::string_view> columns;
};
const FormerKey kFormerKeys[] = {
    // A period has many disaggregated actions, told apart by their id.
    {"DISBSAD", {"settDate", "settlementPeriod"}},
};

// A failed check counts as "missing": the CREATE TABLE that follows then reports the fault.
bool TableExists(Transaction& db, const Layout& layout) {
    SqlParams params;
    params.Text(layout.table).Text("BASE TABLE");
    Result<PgResult> count = db.Exec(
        "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = CURRENT_SCHEMA() "
        "AND table_name = $1 AND table_type = $2",
        params);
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
        if (existing.contains(member.column)) {
            continue;
        }
        std::string alter = fmt::format("ALTER TABLE {} ADD {} {}", QuoteIdentifier(layout.table),
                                        QuoteIdentifier(member.column), ColumnType(member.kind));
        if (Result<PgResult> added = db.Exec(alter); !added) {
            return added.error();
        }
    }
    return kOk;
}

// Replaces a primary key of an earlier version with the layout's key; the rows stay, since the
// layout's key only adds columns to it. Any other key is left as it is.
Status MigrateFormerKey(Transaction& db, const Layout& layout) {
    auto former = std::find_if(std::begin(kFormerKeys), std::end(kFormerKeys),
                               [&](const FormerKey& key) { return key.table == layout.table; });
    if (former == std::end(kFormerKeys)) {
        return kOk;
    }
    SqlParams params;
    params.Text(layout.table);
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
    if (key->num_tuples() != static_cast<int>(former->columns.size())) {
        return kOk;
    }
    for (int row = 0; row < key->num_tuples(); ++row) {
        if (key->get(row, 1) != former->columns[static_cast<std::size_t>(row)]) {
            return kOk;
        }
    }
    std::vector<std::string> columns;
    for (std::string_view column : KeyColumns(layout)) {
        columns.push_back(QuoteIdentifier(column));
    }
    std::string alter = fmt::format("ALTER TABLE {} DROP CONSTRAINT {}, ADD PRIMARY KEY ({})",
                                    QuoteIdentifier(layout.table), QuoteIdentifier(key->get(0, 0)),
                                    fmt::join(columns, ","));
    if (Result<PgResult> migrated = db.Exec(alter); !migrated) {
        return migrated.error();
    }
    return kOk;
}

}  // namespace

Status CreateAllRawTables(DbSession& db) {
    return CreateRawTables(db, AllLayouts());
}

Status CreateRawTables(DbSession& db, std::span<const Layout> layouts) {
    Result<Transaction> transaction = db.Begin();
    if (!transaction) {
        return transaction.error();
    }
    SqlParams lock;
    lock.Integer(kTableCreationLock);
    if (Result<PgResult> locked = transaction->Exec("SELECT pg_advisory_xact_lock($1)", lock);
        !locked) {
        return locked.error();
    }
    for (const Layout& layout : layouts) {
        if (TableExists(*transaction, layout)) {
            if (Status failed = AddMissingColumns(*transaction, layout)) {
                return failed;
            }
            if (Status failed = MigrateFormerKey(*transaction, layout)) {
                return failed;
            }
        } else if (Result<PgResult> created = transaction->Exec(CreateTableStatement(layout));
                   !created) {
            return created.error();
        }
    }
    return transaction->Commit();
}

}  // namespace tarnwick
