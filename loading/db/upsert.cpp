#include "loading/db/upsert.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <numeric>
#include <string_view>

#include "loading/db/column_values.hpp"
#include "model/table_definition.hpp"
#include "platform/log.hpp"

namespace tarnwick {
namespace {

// The rows of one write as the parameters they are sent with, and the order they go in.
class OrderedRows {
  public:
    OrderedRows(const Layout& layout, std::size_t row_count)
        : members_(layout.members), batch_time_(std::chrono::system_clock::now()) {
        for (std::size_t i = 0; i < layout.members.size(); ++i) {
            if (IsWritten(layout.members[i])) {
                if (layout.members[i].key) {
                    key_columns_.push_back(written_.size());
                }
                written_.push_back(i);
            }
        }
        params_.Reserve(row_count * written_.size(), row_count * written_.size() * 16);
    }

    void Add(std::span<const Row> rows, UpsertNotes* notes) {
        for (const Row& row : rows) {
            for (std::size_t member : written_) {
                if (AddColumnParam(params_, row.values[member], batch_time_) && notes != nullptr) {
                    notes->nul_columns.insert(members_[member].column);
                }
            }
        }
        row_count_ += rows.size();
    }

    // Puts the rows in key order, keeping only the last row of each key. Keys compare as the
    // server sees them: by the bytes sent.
    void Order() {
        order_.resize(row_count_);
        std::iota(order_.begin(), order_.end(), 0);
        if (key_columns_.empty()) {
            return;
        }
        auto before = [&](std::size_t a, std::size_t b) { return CompareKeys(a, b) < 0; };
        // Rows that arrive in key order, each key once, are sent as they are.
        if (std::adjacent_find(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
                return !before(a, b);
            }) == order_.end()) {
            return;
        }
        std::stable_sort(order_.begin(), order_.end(), before);
        std::vector<std::size_t> kept;
        kept.reserve(order_.size());
        for (std::size_t i = 0; i < order_.size(); ++i) {
            if (i + 1 < order_.size() && CompareKeys(order_[i], order_[i + 1]) == 0) {
                continue;  // a later row of the same key follows
            }
            kept.push_back(order_[i]);
        }
        order_ = std::move(kept);
    }

    // The rows sent, in order.
    std::size_t size() const { return order_.size(); }

    // The parameters of the sent rows from `first` on, `count` of them.
    SqlParams Params(std::size_t first, std::size_t count) const {
        const std::size_t width = written_.size();
        SqlParams batch;
        batch.Reserve(count * width, 0);
        // Runs of rows that lie one after another are copied at once.
        for (std::size_t i = first; i < first + count;) {
            std::size_t run = 1;
            while (i + run < first + count && order_[i + run] == order_[i] + run) {
                ++run;
            }
            batch.Append(params_, order_[i] * width, run * width);
            i += run;
        }
        return batch;
    }

  private:
    int CompareKeys(std::size_t a, std::size_t b) const {
        const std::size_t width = written_.size();
        for (std::size_t column : key_columns_) {
            int order = params_.wire(a * width + column).compare(params_.wire(b * width + column));
            if (order != 0) {
                return order;
            }
        }
        return 0;
    }

    const std::vector<Member>& members_;
    std::chrono::system_clock::time_point batch_time_;  // the stamp of rows that carry none
    std::vector<std::size_t> written_;                  // the members with a column
    std::vector<std::size_t> key_columns_;              // positions among the written columns
    SqlParams params_;                                  // every row's parameters, as the rows came
    std::size_t row_count_ = 0;
    std::vector<std::size_t> order_;  // the rows sent
};

// One transaction writing the rows, in statements of at most kMaxRowsPerInsert rows.
Status WriteInOrder(DbSession& db, const Layout& layout, const OrderedRows& rows) {
    Result<Transaction> transaction = db.Begin();
    if (!transaction) {
        return transaction.error();
    }
    // Each statement is sent before the next is made, so the server works while it is made.
    for (std::size_t start = 0; start < rows.size(); start += kMaxRowsPerInsert) {
        const std::size_t count = std::min(rows.size() - start, kMaxRowsPerInsert);
        if (Status sent =
                transaction->Send(UpsertStatement(layout, count), rows.Params(start, count));
            !sent) {
            transaction->Rollback();
            return sent;
        }
    }
    return transaction->Commit();
}

// Puts the rows in key order and writes them, trying a write the server ended for a conflict
// again.
Status WriteOrdered(DbSession& db, const Layout& layout, OrderedRows& ordered) {
    ordered.Order();
    for (int retry = 1;; ++retry) {
        Status written = WriteInOrder(db, layout, ordered);
        if (written.ok() || written.error().kind() != ErrorKind::conflict ||
            retry > kConflictRetries) {
            return written;
        }
        log::Print(fmt::format("saving {} rows: {}; trying again ({} of {})", layout.table,
                               written.error().text(), retry, kConflictRetries));
    }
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

Status InsertWithUpdateOnConflict(DbSession& db, const Layout& layout, std::vector<Row> rows,
                                  UpsertNotes* notes) {
    if (rows.empty()) {
        return kOk;
    }
    OrderedRows ordered(layout, rows.size());
    // Each row is let go once its parameters are made, so that the write holds the rows once.
    for (Row& row : rows) {
        ordered.Add(std::span(&row, 1), notes);
        row = Row{};
    }
    rows = {};
    return WriteOrdered(db, layout, ordered);
}

Status InsertWithUpdateOnConflict(DbSession& db, const Layout& layout, std::size_t row_count,
                                  const RowSource& rows, UpsertNotes* notes) {
    if (row_count == 0) {
        return kOk;
    }
    // Every row is made before anything is sent: the key order spans all statements.
    OrderedRows ordered(layout, row_count);
    for (std::size_t start = 0; start < row_count; start += kMaxRowsPerInsert) {
        Result<std::vector<Row>> made = rows(start, std::min(row_count - start, kMaxRowsPerInsert));
        if (!made) {
            return made.error();
        }
        ordered.Add(*made, notes);
    }
    return WriteOrdered(db, layout, ordered);
}

}  // namespace tarnwick
