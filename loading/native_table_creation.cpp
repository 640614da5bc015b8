#include "loading/native_table_creation.hpp"

#include <fmt/format.h>

#include "loading/table_creation.hpp"
#include "model/table_definition.hpp"

namespace tarnwick {

Status CreateNativeTables(DbSession& db, const std::vector<const Layout*>& layouts) {
    // Runs creating tables, legacy or native, take their turns.
    Result<Transaction> transaction = BeginTableCreation(db);
    if (!transaction) {
        return transaction.error();
    }
    // "already exists, skipping" notices are no news to the user.
    std::vector<std::string> statements{"SET LOCAL client_min_messages = warning"};
    for (const Layout* layout : layouts) {
        statements.push_back(
            fmt::format("CREATE SCHEMA IF NOT EXISTS {}", QuoteIdentifier(layout->schema)));
        statements.push_back(CreateTableStatement(*layout));
        for (const Member& member : layout->members) {
            // A column added to an existing table takes NULL: its rows have no value for it.
            statements.push_back(fmt::format(
                "ALTER TABLE {} ADD COLUMN IF NOT EXISTS {} {}", QualifiedTable(*layout),
                QuoteIdentifier(member.column), ColumnType(member.kind)));
        }
        statements.push_back(UniqueIndexStatement(*layout));
    }
    for (const std::string& statement : statements) {
        if (Result<PgResult> done = transaction->Exec(statement); !done) {
            return done.error();
        }
    }
    return transaction->Commit();
}

}  // namespace tarnwick
