#include "loading/db/upsert.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string_view>

#include "loading/db/column_values.hpp"
#include "loading/models/table_definition.hpp"

namespace tarnwick {
namespace {

// The parameters of one insert statement, row after row.
struct Batch {
    std::vector<SqlParam> params;
    std::size_t row_count = 0;
};

// The rows of one batch as parameters, keeping only the last row of each key.
Batch BatchParams(const Layout& layout, std::span<const Row> batch) {
    auto batch_time = std::chrono::system_clock::now();
    std::vector<std::size_t> key_columns;  // positions among the written columns
    std::vector<std::vector<SqlParam>> converted;
    converted.reserve(batch.size());
    for (const Row& row : batch) {
        std::vector<SqlParam>& params = converted.emplace_back();
        for (std::size_t i = 0; i < layout.members.size(); ++i) {
            if (!IsWritten(layout.members[i])) {
                continue;
            }
            if (layout.members[i].key && converted.size() == 1) {
                key_columns.push_back(params.size());
            }
            params.push_back(ColumnParam(row.values[i], batch_time));
        }
    }
    // Keys compare as the server sees them: by the texts sent.
    auto key_of = [&](std::size_t r) {
        std::vector<std::string_view> key;
        for (std::size_t column : key_columns) {
            key.push_back(converted[r][column].wire());
        }
        return key;
    };
    std::map<std::vector<std::string_view>, std::size_t> last_of_key;
    for (std::size_t r = 0; r < converted.size(); ++r) {
        last_of_key[key_of(r)] = r;
    }
    std::vector<bool> kept(converted.size(), key_columns.empty());
    for (const auto& [key, r] : last_of_key) {
        kept[r] = true;
    }
    Batch sent;
    for (std::size_t r = 0; r < converted.size(); ++r) {
        if (kept[r]) {
            ++sent.row_count;
            std::move(converted[r].begin(), converted[r].end(), std::back_inserter(sent.params));
        }
    }
    return sent;
}

}  // namespace

std::string UpsertStatement(const Layout& layout, std::size_t row_count) {
    std::vector<std::string> columns;
    std::vector<std::string> keys;
    std::vector<std::string> updates;
    for (const Member& member : layout.members) {
        if (!IsWritten(member)) {
            continue;
        }
        columns.push_back(QuoteIdentifier(member.column));
        if (member.key) {
            keys.push_back(QuoteIdentifier(member.column));
        } else if (member.column != "created_on") {
            updates.push_back(fmt::format("{0}=\"excluded\".{0}", QuoteIdentifier(member.column)));
        }
    }
    std::string sql = fmt::format("INSERT INTO {} ({}) VALUES ", QuoteIdentifier(layout.table),
                                  fmt::join(columns, ","));
    std::size_t placeholder = 0;
    for (std::size_t row = 0; row < row_count; ++row) {
        sql += row == 0 ? "(" : ",(";
        for (std::size_t column = 0; column < columns.size(); ++column) {
            if (column != 0) {
                sql += ',';
            }
            fmt::format_to(std::back_inserter(sql), "${}", ++placeholder);
        }
        sql += ')';
    }
    sql += fmt::format(" ON CONFLICT ({}) DO UPDATE SET {}", fmt::join(keys, ","),
                       fmt::join(updates, ","));
    return sql;
}

Status InsertWithUpdateOnConflict(DbSession& db, const Layout& layout, std::vector<Row> rows) {
    if (rows.empty()) {
        return kOk;
    }
    Result<Transaction> transaction = db.Begin();
    if (!transaction) {
        return transaction.error();
    }
    for (std::size_t start = 0; start < rows.size(); start += kMaxRowsPerInsert) {
        std::size_t end = std::min(rows.size(), start + kMaxRowsPerInsert);
        Batch batch = BatchParams(layout, std::span<const Row>(rows).subspan(start, end - start));
        Result<PgResult> inserted =
            transaction->Exec(UpsertStatement(layout, batch.row_count), batch.params);
        if (!inserted) {
            transaction->Rollback();
            return inserted.error();
        }
    }
    return transaction->Commit();
}

}  // namespace tarnwick
