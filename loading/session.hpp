#pragma once

// The database session of a data run: a pool of connections opened on demand (no limit), safe
// for use by several tasks at once. Every statement is sent as a prepared statement, prepared
// once per text on each connection; every statement but the beginning, commit and rollback of
// a transaction goes through the statement log. A statement that gets no answer within the
// session's answer limit fails, and its connection is closed.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <source_location>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "loading/connection.hpp"
#include "loading/connection_settings.hpp"
#include "loading/pq_handles.hpp"
#include "loading/sql_params.hpp"
#include "loading/statement_log.hpp"
#include "platform/error.hpp"

namespace tarnwick {

// What the session sent to the server; BEGIN, COMMIT and ROLLBACK are reported too.
struct SentStatement {
    std::string_view sql;
    std::size_t param_count = 0;
    int connection = 0;              // which connection of the session carried it
    bool prepared_on_first = false;  // the text was prepared on that connection just before
};
using StatementObserver = std::function<void(const SentStatement&)>;

struct SessionOptions {
    StatementLog::Sink log_sink;  // empty: standard output
    // Sees every statement sent; called from the tasks that send them. Set before the session
    // is shared.
    StatementObserver observer;
    // How long a statement may wait for its answer; empty: the built-in limit.
    std::optional<std::chrono::milliseconds> answer_limit;
};

class Transaction;

class DbSession {
  public:
    // Checks the options and contacts no server. When they cannot be used, the statement log
    // gets the failed-opening entry and the reason is returned.
    static Result<std::unique_ptr<DbSession>> Open(
        const DbOptions& db, SessionOptions options = {},
        std::source_location where = std::source_location::current());

    DbSession(const DbSession&) = delete;
    DbSession& operator=(const DbSession&) = delete;

    // Runs one statement on a connection of the pool; it commits on its own.
    Result<PgResult> Exec(std::string_view sql, const SqlParams& params = {},
                          std::source_location where = std::source_location::current());

    // Begins a transaction on a connection of its own.
    Result<Transaction> Begin();

  private:
    friend class Transaction;
    using Started = std::chrono::steady_clock::time_point;

    DbSession(ConnSettings settings, SessionOptions options);

    // Called before a text is prepared on a connection, to collect the answers still to come.
    using Quieten = std::function<Status()>;

    Result<std::unique_ptr<Connection>> Acquire();
    void Release(std::unique_ptr<Connection> conn);
    // Prepares the text on the connection unless it already is; returns the statement name.
    Result<std::string> Prepared(Connection& conn, std::string_view sql, const SqlParams& params,
                                 const Quieten& quieten, bool& prepared_now);
    // Sends the prepared statement on the connection without waiting for its answer.
    Status Send(Connection& conn, std::string_view sql, const SqlParams& params,
                const Quieten& quieten = {});
    // Collects the answer to the oldest statement sent and not answered, logging it.
    Result<PgResult> Finish(Connection& conn, std::string_view sql, const SqlParams& params,
                            const std::source_location& where, Started started);
    // Sends and finishes one statement.
    Result<PgResult> Run(Connection& conn, std::string_view sql, const SqlParams& params,
                         const std::source_location& where, Started started);
    // Runs BEGIN, COMMIT or ROLLBACK, which are never logged.
    Status RunControl(Connection& conn, const char* sql);
    void LogOutcome(const std::source_location& where, Started started, const Status& status,
                    const PgResult& result, std::string_view sql, const SqlParams& params);
    void Notify(const SentStatement& sent) const;

    ConnSettings settings_;
    StatementLog log_;
    StatementObserver observer_;
    std::chrono::milliseconds answer_limit_;

    std::mutex pool_lock_;
    std::vector<std::unique_ptr<Connection>> idle_;
    std::atomic<int> connections_opened_ = 0;

    // Statement names by text and parameter types, the same on every connection; a new text is
    // prepared by one task at a time.
    std::shared_mutex names_lock_;
    std::unordered_map<std::string, std::string> names_;
    std::mutex prepare_lock_;
};

// A transaction on one connection of the session. Rolled back when dropped before Commit.
class Transaction {
  public:
    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    ~Transaction();

    Result<PgResult> Exec(std::string_view sql, const SqlParams& params = {},
                          std::source_location where = std::source_location::current());
    // Sends a statement whose result is not needed and returns while the server runs it, so the
    // next one can be made meanwhile, and sent before the server has answered this one. Its
    // answer is collected by a later call, which returns its failure: the next Exec or Commit,
    // or a Send while kStatementsInFlight are unanswered. Each answer is awaited at most the
    // session's answer limit.
    Status Send(std::string sql, SqlParams params,
                std::source_location where = std::source_location::current());
    Status Commit();
    void Rollback();

    // Sent and unanswered statements at most: one running on the server and one waiting there.
    static constexpr std::size_t kStatementsInFlight = 2;

  private:
    friend class DbSession;
    Transaction(DbSession* session, std::unique_ptr<Connection> conn)
        : session_(session), conn_(std::move(conn)) {}

    // A statement sent whose answer has not been collected yet.
    struct Pending {
        std::string sql;
        SqlParams params;
        std::source_location where;
        DbSession::Started started;
    };
    // Collects the answers of the pending statements, oldest first, up to the first failure.
    Status Settle();
    Status SettleOldest();

    DbSession* session_;
    std::unique_ptr<Connection> conn_;  // empty once committed or rolled back
    std::deque<Pending> pending_;
};

}  // namespace tarnwick
