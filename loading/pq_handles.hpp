#pragma once

// Ownership of the libpq handles: each is freed by its deleter, on every path.

#include <libpq-fe.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

struct PgConnDeleter {
    void operator()(PGconn* conn) const { PQfinish(conn); }
};
using PgConnPtr = std::unique_ptr<PGconn, PgConnDeleter>;

struct PgResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using PgResultPtr = std::unique_ptr<PGresult, PgResultDeleter>;

// The outcome of one statement, answering what callers ask of it.
class PgResult {
  public:
    PgResult() = default;
    explicit PgResult(PgResultPtr result) : result_(std::move(result)) {}

    bool empty() const { return !result_; }
    // The command tag, as "INSERT 0 5" or "ROLLBACK".
    std::string_view command_status() const { return result_ ? PQcmdStatus(result_.get()) : ""; }
    // True when the statement completed (with or without rows).
    bool ok() const;
    int num_tuples() const { return result_ ? PQntuples(result_.get()) : 0; }
    std::string_view get(int row, int col) const;
    bool is_null(int row, int col) const { return PQgetisnull(result_.get(), row, col) != 0; }
    // The number of rows the statement affected, when the server reports one.
    std::optional<std::int64_t> affected_rows() const;
    // The server's error as "SEVERITY: message (SQLSTATE code)", or libpq's own text.
    std::string error_text() const;
    // The server's five-character SQLSTATE of a failure; empty when there is none.
    std::string_view sql_state() const;

  private:
    PgResultPtr result_;
};

// libpq's message for a connection, without its trailing line end and with inner line ends
// turned into blanks.
std::string ConnectionErrorText(const PGconn* conn);

}  // namespace tarnwick
