#include "loading/db/upsert.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <numeric>
#include <string_view>

#include "loading/db/column_values.hpp"
#include "model/table_definition.hpp"

namespace tarnwick {
namespace {

// The parameters of one insert statement, row after row.
struct Batch {
    SqlParams params;
    std::size_t row_count = 0;
};

// The rows of one batch as parameters: only the last row of each key, in key order, so that
// statements writing the same rows take their locks in the same order.
Batch BatchParams(const Layout& layout, std::span<const Row> batch) {
    auto batch_time = std::chrono::system_clock::now();
    std::vector<std::size_t> written;      // the members with a column
    std::vector<std::size_t> key_columns;  // positions among the written columns
    for (std::size_t i = 0; i < layout.members.size(); ++i) {
        if (IsWritten(layout.members[i])) {
            if (layout.members[i].key) {
                key_columns.push_back(written.size());
            }
            written.push_back(i);
        }
    }
    const std::size_t width = written.size();
    SqlParams converted;
    converted.Reserve(batch.size() * width, batch.size() * width * 16);
    for (const Row& row : batch) {
        for (std::size_t member : written) {
            AddColumnParam(converted, row.values[member], batch_time);
        }
    }
    // Keys compare as the server sees them: by the bytes sent.
    auto key_order = [&](std::size_t a, std::size_t b) {
        for (std::size_t column : key_columns) {
            int order =
                converted.wire(a * width + column).compare(converted.wire(b * width + column));
            if (order != 0) {
                return order < 0;
            }
        }
        return false;
    };
    Batch sent;
    // Rows that arrive in key order, each key once, are sent as they are.
    bool in_order = true;
    for (std::size_t i = 1; in_order && !key_columns.empty() && i < batch.size(); ++i) {
        in_order = key_order(i - 1, i);
    }
    if (in_order) {
        sent.row_count = batch.size();
        sent.params = std::move(converted);
        return sent;
    }
    std::vector<std::size_t> order(batch.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), key_order);
    sent.params.Reserve(converted.size(), 0);
    for (std::size_t i = 0; i < order.size(); ++i) {
        bool superseded =
            !key_columns.empty() && i + 1 < order.size() && !key_order(order[i], order[i + 1]);
        if (superseded) {
            continue;  // a later row of the same key follows
        }
        ++sent.row_count;
        sent.params.Append(converted, order[i] * width, width);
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
    sql.reserve(sql.size() + row_count * columns.size() * 7 + 64 * columns.size());
    std::size_t placeholder = 0;
    char number[24];
    for (std::size_t row = 0; row < row_count; ++row) {
        sql += row == 0 ? "(" : ",(";
        for (std::size_t column = 0; column < columns.size(); ++column) {
            sql += column == 0 ? "$" : ",$";
            auto end = std::to_chars(number, number + sizeof number, ++placeholder).ptr;
            sql.append(number, end);
        }
        sql += ')';
    }
    sql += fmt::format(" ON CONFLICT ({}) DO UPDATE SET {}", fmt::join(keys, ","),
                       fmt::join(updates, ","));
    return sql;
}

Status InsertWithUpdateOnConflict(DbSession& db, const Layout& layout, std::vector<Row> rows) {
    return InsertWithUpdateOnConflict(
        db, layout, rows.size(),
        [&](std::size_t start, std::size_t count) -> Result<std::vector<Row>> {
            auto first = rows.begin() + static_cast<std::ptrdiff_t>(start);
            return std::vector<Row>(
                std::make_move_iterator(first),
                std::make_move_iterator(first + static_cast<std::ptrdiff_t>(count)));
        });
}

Status InsertWithUpdateOnConflict(DbSession& db, const Layout& layout, std::size_t row_count,
                                  const RowSource& rows) {
    if (row_count == 0) {
        return kOk;
    }
    // The first rows are made before the transaction begins, so rows that cannot be made send
    // nothing in the common case of a single statement.
    Result<std::vector<Row>> next = rows(0, std::min(row_count, kMaxRowsPerInsert));
    if (!next) {
        return next.error();
    }
    Result<Transaction> transaction = db.Begin();
    if (!transaction) {
        return transaction.error();
    }
    // Each statement is sent before the next is made, so the server works while it is made.
    for (std::size_t start = 0; start < row_count; start += kMaxRowsPerInsert) {
        if (start != 0) {
            next = rows(start, std::min(row_count - start, kMaxRowsPerInsert));
            if (!next) {
                transaction->Rollback();
                return next.error();
            }
        }
        Batch batch = BatchParams(layout, *next);
        if (Status failed = transaction->Send(UpsertStatement(layout, batch.row_count),
                                              std::move(batch.params))) {
            transaction->Rollback();
            return failed;
        }
    }
    return transaction->Commit();
}

}  // namespace tarnwick
