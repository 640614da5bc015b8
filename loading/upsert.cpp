#include "loading/upsert.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <string_view>

#include "loading/column_values.hpp"
#include "model/revision_order.hpp"
#include "model/table_definition.hpp"
#include "platform/log.hpp"

namespace tarnwick {
namespace {

// Row `i` of a write, unpacked into `room`.
const Row& RowOf(const PackedRows& rows, std::size_t i, Row& room) {
    rows.Get(i, room);
    return room;
}

// Each row's key as the bytes sent, held only while the rows are put in order: per key column a
// length and the bytes, one row after another. That is about half the room that statement
// parameters of the same values take (a BOD day's keys: 12 MB against 22 MB), as those also
// keep each value's place, length, format and kind.
class RowKeys {
  public:
    RowKeys(std::size_t rows, std::size_t width) : width_(width) { starts_.reserve(rows + 1); }

    // Adds the key of the next row: `width` values of `keys` from `first` on.
    void Add(const SqlParams& keys, std::size_t first) {
        starts_.push_back(bytes_.size());
        for (std::size_t column = 0; column < width_; ++column) {
            const std::string_view wire = keys.wire(first + column);
            // A NULL is one value of the key, apart from every text.
            const auto length = keys.is_null(first + column)
                                    ? kNullLength
                                    : static_cast<std::uint32_t>(wire.size());
            if (length == kNullLength) {
                bytes_.append(reinterpret_cast<const char*>(&length), sizeof length);
                continue;
            }
            bytes_.append(reinterpret_cast<const char*>(&length), sizeof length);
            bytes_ += wire;
        }
    }

    // Room for `rows` keys in all, judged by the keys added so far.
    void ReserveLike(std::size_t rows) {
        if (!starts_.empty()) {
            bytes_.reserve(bytes_.size() / starts_.size() * rows * 9 / 8);
        }
    }

    // Compares the keys of two rows column by column, each column by its bytes.
    int Compare(std::size_t a, std::size_t b) const {
        const char* x = bytes_.data() + starts_[a];
        const char* y = bytes_.data() + starts_[b];
        for (std::size_t column = 0; column < width_; ++column) {
            const std::string_view first = NextColumn(x);
            const std::string_view second = NextColumn(y);
            if (const int order = first.compare(second); order != 0) {
                return order;
            }
        }
        return 0;
    }

  private:
    static constexpr std::uint32_t kNullLength = 0xFFFF'FFFF;

    // The column at `at`, which then points past it; a NULL as the marker's four 0xFF bytes,
    // which no value sent is (no text is, as UTF-8, nor any binary value).
    static std::string_view NextColumn(const char*& at) {
        std::uint32_t length = 0;
        std::memcpy(&length, at, sizeof length);
        if (length == kNullLength) {
            const std::string_view column(at, sizeof length);
            at += sizeof length;
            return column;
        }
        const std::string_view column(at + sizeof length, length);
        at += sizeof length + length;
        return column;
    }

    std::size_t width_;
    std::string bytes_;
    std::vector<std::size_t> starts_;
};

// The rows of one write and the order they go in: the last row of each key only, in the order
// of their keys as the server sees them (by the bytes sent).
class OrderedRows {
  public:
    OrderedRows(const Layout& layout, PackedRows rows)
        : layout_(layout),
          members_(layout.members),
          rows_(std::move(rows)),
          batch_time_(std::chrono::system_clock::now()) {
        for (std::size_t i = 0; i < members_.size(); ++i) {
            if (IsWritten(members_[i])) {
                written_.push_back(i);
                if (members_[i].key) {
                    key_members_.push_back({i, std::nullopt});
                }
            }
        }
        for (const NativeKeyPart& part : layout.unique_key) {
            key_members_.push_back({MemberIndex(layout, part.column),
                                    part.fallback.empty()
                                        ? std::nullopt
                                        : std::optional{MemberIndex(layout, part.fallback)}});
        }
    }

    // Puts the rows in key order, keeping only one row of each key: the last, or of a native
    // table the latest revision (the last of equal ones).
    void Order() {
        order_.resize(rows_.size());
        std::iota(order_.begin(), order_.end(), 0);
        if (key_members_.empty()) {
            return;
        }
        const RowKeys keys = MakeKeys();
        auto before = [&](std::size_t a, std::size_t b) { return keys.Compare(a, b) < 0; };
        // Rows that arrive in key order, each key once, are sent as they are.
        if (std::adjacent_find(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
                return !before(a, b);
            }) == order_.end()) {
            return;
        }
        std::stable_sort(order_.begin(), order_.end(), before);
        std::vector<std::size_t> kept;
        kept.reserve(order_.size());
        Row room;
        Row best_room;
        for (std::size_t i = 0; i < order_.size(); ++i) {
            // Of the rows of one key the latest revision wins, and of equal ones the last.
            std::size_t best = order_[i];
            while (i + 1 < order_.size() && keys.Compare(order_[i], order_[i + 1]) == 0) {
                ++i;
                if (layout_.revision.empty() ||
                    CompareRevisions(layout_, RowOf(rows_, order_[i], room),
                                     RowOf(rows_, best, best_room)) >= 0) {
                    best = order_[i];
                }
            }
            kept.push_back(best);
        }
        order_ = std::move(kept);
    }

    // The rows sent, in order.
    std::size_t size() const { return order_.size(); }

    // Adds the rows sent to `all`, in their order.
    void AddSentTo(PackedRows& all) const {
        Row room;
        for (const std::size_t i : order_) {
            all.Add(RowOf(rows_, i, room));
        }
    }

    // Whether the rows go as arrays, kMaxRowsPerArrayInsert a statement.
    bool AsArrays() const { return order_.size() > kMaxRowsAsValues; }
    std::size_t RowsPerStatement() const {
        return AsArrays() ? kMaxRowsPerArrayInsert : kMaxRowsPerInsert;
    }

    // The parameters of the sent rows from `first` on, `count` of them. Each row's parameters
    // are made when its statement is: a write holds its rows once, packed.
    SqlParams Params(std::size_t first, std::size_t count, UpsertNotes* notes) const {
        SqlParams params;
        params.Reserve(count * written_.size(), count * written_.size() * 12);
        Row room;
        for (std::size_t i = first; i < first + count; ++i) {
            const Row& row = RowOf(rows_, order_[i], room);
            for (std::size_t member : written_) {
                if (AddColumnParam(params, row.values[member], batch_time_) && notes != nullptr) {
                    notes->nul_columns.insert(members_[member].column);
                }
            }
        }
        return params;
    }

    // The same as one array per written column.
    SqlParams ArrayParams(std::size_t first, std::size_t count, UpsertNotes* notes) const {
        std::vector<SqlArray> columns;
        columns.reserve(written_.size());
        for (std::size_t member : written_) {
            columns.emplace_back(ArrayElement(members_[member].kind));
            columns.back().Reserve(count * 16);
        }
        Row room;
        for (std::size_t i = first; i < first + count; ++i) {
            const Row& row = RowOf(rows_, order_[i], room);
            for (std::size_t column = 0; column < columns.size(); ++column) {
                const std::size_t member = written_[column];
                if (AddColumnElement(columns[column], row.values[member], batch_time_) &&
                    notes != nullptr) {
                    notes->nul_columns.insert(members_[member].column);
                }
            }
        }
        std::size_t bytes = 0;
        for (const SqlArray& column : columns) {
            bytes += column.bytes() + 32;
        }
        SqlParams params;
        params.Reserve(columns.size(), bytes);
        for (const SqlArray& column : columns) {
            params.Array(column);
        }
        return params;
    }

  private:
    // Each row's key as sent, made a statement's worth of rows at a time.
    RowKeys MakeKeys() const {
        const std::size_t width = key_members_.size();
        RowKeys keys(rows_.size(), width);
        Row room;
        for (std::size_t first = 0; first < rows_.size(); first += kMaxRowsPerInsert) {
            const std::size_t count = std::min(rows_.size() - first, kMaxRowsPerInsert);
            SqlParams batch;
            batch.Reserve(count * width, count * width * 16);
            for (std::size_t i = first; i < first + count; ++i) {
                const Row& row = RowOf(rows_, i, room);
                for (const auto& [member, fallback] : key_members_) {
                    const FieldValue& value = row.values[member];
                    AddColumnParam(batch,
                                   fallback && std::holds_alternative<std::monostate>(value)
                                       ? row.values[*fallback]
                                       : value,
                                   batch_time_);
                }
            }
            for (std::size_t i = 0; i < count; ++i) {
                keys.Add(batch, i * width);
            }
            if (first == 0) {
                keys.ReserveLike(rows_.size());
            }
        }
        return keys;
    }

    const Layout& layout_;
    const std::vector<Member>& members_;
    PackedRows rows_;
    std::chrono::system_clock::time_point batch_time_;  // the stamp of rows that carry none
    std::vector<std::size_t> written_;                  // the members with a column
    // The written members of the key, each with the member whose value stands in for its NULL.
    std::vector<std::pair<std::size_t, std::optional<std::size_t>>> key_members_;
    std::vector<std::size_t> order_;  // the rows sent
};

// Sends the rows into an open transaction, in statements of the size their form allows.
Status SendInOrder(Transaction& transaction, const Layout& layout, const OrderedRows& rows,
                   UpsertNotes* notes) {
    // Each statement is sent before the next is made, so the server works while it is made.
    const std::size_t per_statement = rows.RowsPerStatement();
    for (std::size_t start = 0; start < rows.size(); start += per_statement) {
        const std::size_t count = std::min(rows.size() - start, per_statement);
        Status sent = rows.AsArrays() ? transaction.Send(ArrayUpsertStatement(layout),
                                                         rows.ArrayParams(start, count, notes))
                                      : transaction.Send(UpsertStatement(layout, count),
                                                         rows.Params(start, count, notes));
        if (!sent) {
            return sent;
        }
    }
    return kOk;
}

// One transaction writing the rows.
Status WriteInOrder(DbSession& db, const Layout& layout, const OrderedRows& rows,
                    UpsertNotes* notes) {
    Result<Transaction> transaction = db.Begin();
    if (!transaction) {
        return transaction.error();
    }
    if (Status sent = SendInOrder(*transaction, layout, rows, notes); !sent) {
        transaction->Rollback();
        return sent;
    }
    return transaction->Commit();
}

// Whether a write that ended with `written` after `retries` tries again is tried once more;
// logs each one that is.
bool TryAgain(const Layout& layout, const Status& written, int retries) {
    if (written.ok() || written.error().kind() != ErrorKind::conflict ||
        retries >= kConflictRetries) {
        return false;
    }
    log::Print(fmt::format("saving {} rows: {}; trying again ({} of {})", TableLabel(layout),
                           written.error().text(), retries + 1, kConflictRetries));
    return true;
}

// Puts the rows in key order and writes them, trying a write the server ended for a conflict
// again; `retries` tries have been made already.
Status Write(DbSession& db, const Layout& layout, PackedRows rows, UpsertNotes* notes,
             int retries = 0) {
    if (rows.empty()) {
        return kOk;
    }
    OrderedRows ordered(layout, std::move(rows));
    ordered.Order();
    for (;; ++retries) {
        Status written = WriteInOrder(db, layout, ordered, notes);
        if (!TryAgain(layout, written, retries)) {
            return written;
        }
    }
}

// The written members of the layout.
std::vector<const Member*> WrittenMembers(const Layout& layout) {
    std::vector<const Member*> written;
    for (const Member& member : layout.members) {
        if (IsWritten(member)) {
            written.push_back(&member);
        }
    }
    return written;
}

// "INSERT INTO "T" ("c1",...,"cn") ", the start of both statements.
std::string InsertInto(const Layout& layout, const std::vector<const Member*>& written) {
    std::string sql = fmt::format("INSERT INTO {} (", QualifiedTable(layout));
    for (const Member* member : written) {
        sql += QuoteIdentifier(member->column);
        sql += member == written.back() ? ") " : ",";
    }
    return sql;
}

}  // namespace

std::string ConflictClause(const Layout& layout) {
    std::vector<std::string> keys;
    std::vector<std::string> updates;
    for (const Member& member : layout.members) {
        if (!IsWritten(member)) {
            continue;
        }
        if (member.key) {
            keys.push_back(QuoteIdentifier(member.column));
        } else if (member.column != "created_on") {
            updates.push_back(fmt::format("{0}=\"excluded\".{0}", QuoteIdentifier(member.column)));
        }
    }
    for (std::string& expression : UniqueKeyExpressions(layout)) {
        keys.push_back(std::move(expression));
    }
    return fmt::format(" ON CONFLICT ({}) DO UPDATE SET {}{}", fmt::join(keys, ","),
                       fmt::join(updates, ","), RevisionCondition(layout));
}

namespace {

// Booleans, dates and JSON travel as text, which has no cast to their columns' types on
// assignment: their arrays are cast by the statement.
std::string_view ArrayCast(ValueKind kind) {
    switch (kind) {
        case ValueKind::boolean:
            return "::boolean[]";
        case ValueKind::date:
            return "::date[]";
        case ValueKind::jsonb:
            return "::jsonb[]";
        default:
            return "";
    }
}

}  // namespace

std::string ArrayUpsertStatement(const Layout& layout) {
    const std::vector<const Member*> written = WrittenMembers(layout);
    std::vector<std::string> arrays;
    for (const Member* member : written) {
        arrays.push_back(fmt::format("${}::{}[]{}", arrays.size() + 1,
                                     ArrayElementName(ArrayElement(member->kind)),
                                     ArrayCast(member->kind)));
    }
    return fmt::format("{}SELECT * FROM unnest({}){}", InsertInto(layout, written),
                       fmt::join(arrays, ","), ConflictClause(layout));
}

std::string UpsertStatement(const Layout& layout, std::size_t row_count) {
    const std::vector<const Member*> written = WrittenMembers(layout);
    std::string sql = InsertInto(layout, written) + "VALUES ";
    sql.reserve(sql.size() + row_count * written.size() * 7 + 64 * written.size());
    std::size_t placeholder = 0;
    char number[24];
    for (std::size_t row = 0; row < row_count; ++row) {
        sql += row == 0 ? "(" : ",(";
        for (std::size_t column = 0; column < written.size(); ++column) {
            sql += column == 0 ? "$" : ",$";
            auto end = std::to_chars(number, number + sizeof number, ++placeholder).ptr;
            sql.append(number, end);
        }
        sql += ')';
    }
    sql += ConflictClause(layout);
    return sql;
}

Status InsertWithUpdateOnConflict(DbSession& db, const Layout& layout, PackedRows rows,
                                  UpsertNotes* notes) {
    return Write(db, layout, std::move(rows), notes);
}

struct PartedUpsert::Parts {
    std::vector<OrderedRows> sent;
};

PartedUpsert::PartedUpsert(DbSession& db, const Layout& layout, UpsertNotes* notes)
    : db_(db), layout_(layout), notes_(notes), parts_(std::make_unique<Parts>()) {}

PartedUpsert::~PartedUpsert() = default;

Status PartedUpsert::Add(PackedRows part) {
    parts_->sent.emplace_back(layout_, std::move(part));
    OrderedRows& rows = parts_->sent.back();
    rows.Order();
    if (!sending_) {
        return kOk;  // the server ended the transaction for a conflict: the rows wait for Commit
    }
    if (!transaction_) {
        Result<Transaction> begun = db_.Begin();
        if (!begun) {
            return begun.error();
        }
        transaction_.emplace(std::move(begun).value());
    }
    sending_ = SendInOrder(*transaction_, layout_, rows, notes_);
    if (!sending_ && sending_.error().kind() != ErrorKind::conflict) {
        return sending_;
    }
    return kOk;
}

Status PartedUpsert::Commit() {
    Status written = sending_;
    if (written && transaction_) {
        written = transaction_->Commit();
    } else if (transaction_) {
        transaction_->Rollback();
    }
    transaction_.reset();
    if (!TryAgain(layout_, written, 0)) {
        return written;
    }
    // Written again whole, in one key order, as any write is.
    PackedRows all;
    for (const OrderedRows& part : parts_->sent) {
        part.AddSentTo(all);
    }
    parts_->sent.clear();
    return Write(db_, layout_, std::move(all), notes_, 1);
}

Status UpsertInTransaction(Transaction& transaction, const Layout& layout, PackedRows rows) {
    if (rows.empty()) {
        return kOk;
    }
    OrderedRows ordered(layout, std::move(rows));
    ordered.Order();
    return SendInOrder(transaction, layout, ordered, nullptr);
}

}  // namespace tarnwick
