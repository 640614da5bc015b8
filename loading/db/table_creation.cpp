#include "loading/db/table_creation.hpp"

#include <fmt/format.h>

#include <set>
#include <string>

#include "loading/db/registry.hpp"
#include "loading/models/table_definition.hpp"

namespace tarnwick {
namespace {

// A failed check counts as "missing": the CREATE TABLE that follows then reports the fault.
bool TableExists(DbSession& db, const Layout& layout) {
    std::vector<SqlParam> params = {SqlParam::Text(std::string(layout.table)),
                                    SqlParam::Text("BASE TABLE")};
    Result<PgResult> count = db.Exec(
        "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = CURRENT_SCHEMA() "
        "AND table_name = $1 AND table_type = $2",
        params);
    return count && count->num_tuples() == 1 && count->get(0, 0) != "0";
}

// The table's column names; none when they cannot be read.
std::set<std::string, std::less<>> ExistingColumns(DbSession& db, const Layout& layout) {
    std::vector<SqlParam> params = {SqlParam::Text(std::string(layout.table))};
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

Status AddMissingColumns(DbSession& db, const Layout& layout) {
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

}  // namespace

Status CreateAllRawTables(DbSession& db) {
    return CreateRawTables(db, getSliceOfModels());
}

Status CreateRawTables(DbSession& db, std::span<const Layout> layouts) {
    for (const Layout& layout : layouts) {
        if (TableExists(db, layout)) {
            if (Status failed = AddMissingColumns(db, layout)) {
                return failed;
            }
        } else if (Result<PgResult> created = db.Exec(CreateTableStatement(layout)); !created) {
            return created.error();
        }
    }
    return kOk;
}

}  // namespace tarnwick
