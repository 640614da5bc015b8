/*
 * Runs SQL statements over a pool of connections, singly or inside a transaction. DbSession::Exec
 * borrows a connection for one statement, while Begin gives one to a Transaction, which keeps it
 * until Commit or Rollback. Both go through Send, which prepares the text when needed, and Finish,
 * which collects and logs the answer. Transaction::Send queues what it sent in pending_, and
 * answers arrive in that order, so Exec and Commit settle the queue before their own statement.
 * Separate locks guard the idle connections and the statement names.
 */
#include "loading/session.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "settings/settings.hpp"

namespace tarnwick {

Result<std::unique_ptr<DbSession>> DbSession::Open(const DbOptions& db, SessionOptions options,
                                                   std::source_location where) {
    Result<ConnSettings> pairs = ConnectionPairs(db);
    if (!pairs) {
        // The password is shown as xxxxx, never in the clear.
        Error failure(
            fmt::format("cannot parse `{}`: {}", RedactedConnText(db), pairs.error().text()));
        // No session exists yet to own a log, so one is made for this entry.
        StatementLog(options.log_sink).FailedOpening(where, failure.text());
        return failure;
    }
    return std::unique_ptr<DbSession>(new DbSession(std::move(*pairs), std::move(options)));
}

DbSession::DbSession(ConnSettings settings, SessionOptions options)
    : settings_(std::move(settings)),
      log_(std::move(options.log_sink)),
      observer_(std::move(options.observer)),
      answer_limit_(
          options.answer_limit.value_or(std::chrono::seconds(settings::kDbStatementLimitSeconds))) {
}

Result<PgResult> DbSession::Exec(std::string_view sql, const SqlParams& params,
                                 std::source_location where) {
    // Taken before Acquire, so the time to open a connection counts towards the statement's
    // elapsed time.
    auto started = std::chrono::steady_clock::now();
    Result<std::unique_ptr<Connection>> conn = Acquire();
    if (!conn) {
        LogOutcome(where, started, conn.error(), PgResult(), sql, params);
        return conn.error();
    }
    Result<PgResult> result = Run(**conn, sql, params, where, started);
    Release(std::move(*conn));
    return result;
}

Result<Transaction> DbSession::Begin() {
    Result<std::unique_ptr<Connection>> conn = Acquire();
    if (!conn) {
        return conn.error();
    }
    if (Status begun = RunControl(**conn, "BEGIN"); !begun) {
        Release(std::move(*conn));
        return begun.error();
    }
    return Transaction(this, std::move(*conn));
}

// Takes the connection returned last. A new one is opened after the lock is let go, so a slow
// connect does not hold up tasks using the pool. Ids start at 1, and a failed opening uses one up
// too.
Result<std::unique_ptr<Connection>> DbSession::Acquire() {
    {
        std::lock_guard guard(pool_lock_);
        if (!idle_.empty()) {
            std::unique_ptr<Connection> conn = std::move(idle_.back());
            idle_.pop_back();
            return conn;
        }
    }
    return Connection::Open(settings_, ++connections_opened_, answer_limit_);
}

void DbSession::Release(std::unique_ptr<Connection> conn) {
    if (!conn->Reusable()) {
        return;  // a broken connection or one left inside a transaction is closed
    }
    std::lock_guard guard(pool_lock_);
    idle_.push_back(std::move(conn));
}

Result<std::string> DbSession::Prepared(Connection& conn, std::string_view sql,
                                        const SqlParams& params, const Quieten& quieten,
                                        bool& prepared_now) {
    // A text is prepared once for each set of parameter types it is used with.
    std::vector<Oid> types = params.Types();
    std::string key(sql);
    // Type 0 leaves the choice to the server; when all are 0 the text alone is the key. Otherwise
    // the raw types follow a NUL: two parameters with 4-byte Oids add 1 + 8 = 9 bytes.
    if (std::any_of(types.begin(), types.end(), [](Oid type) { return type != 0; })) {
        key += '\0';  // never inside a statement text
        key.append(reinterpret_cast<const char*>(types.data()), types.size() * sizeof(Oid));
    }
    std::string name;
    {
        std::shared_lock guard(names_lock_);
        if (auto found = names_.find(key); found != names_.end()) {
            name = found->second;
        }
    }
    if (!name.empty() && conn.IsPrepared(name)) {
        return name;
    }
    // Runs before prepare_lock_ is taken, so waiting for this connection's answers does not block
    // other tasks from preparing.
    if (quieten) {
        if (Status quietened = quieten(); !quietened) {
            return quietened.error();
        }
    }
    std::lock_guard preparing(prepare_lock_);
    if (name.empty()) {
        std::unique_lock guard(names_lock_);
        // Another task may have added the key since the shared lock was released; its name is then
        // used. Entries are not removed, so the size after insertion gives a new number: the first
        // text becomes tarnwick_1.
        auto [entry, added] = names_.try_emplace(std::move(key));
        if (added) {
            entry->second = fmt::format("tarnwick_{}", names_.size());
        }
        name = entry->second;
    }
    if (Result<PgResult> prepared = conn.Prepare(name, sql, types); !prepared) {
        return prepared.error();
    }
    // Marked only after success. A failed prepare leaves the name in names_ but not on this
    // connection, so the next use tries again.
    conn.MarkPrepared(name);
    prepared_now = true;
    return name;
}

Status DbSession::Send(Connection& conn, std::string_view sql, const SqlParams& params,
                       const Quieten& quieten) {
    bool prepared_now = false;
    Result<std::string> name = Prepared(conn, sql, params, quieten, prepared_now);
    if (!name) {
        return name.error();
    }
    // Called before the send, so the observer also sees a statement whose sending then fails.
    Notify({sql, params.size(), conn.id(), prepared_now});
    std::vector<const char*> values = params.Values();
    // libpq copies the values into its output buffer before it returns.
    return conn.SendPrepared(*name, static_cast<int>(params.size()), values.data(),
                             params.Lengths(), params.Formats());
}

Result<PgResult> DbSession::Finish(Connection& conn, std::string_view sql, const SqlParams& params,
                                   const std::source_location& where, Started started) {
    Result<PgResult> answer = conn.Answer();
    // PgResult cannot be copied, so the conditional below needs an existing object to refer to
    // when there is no answer.
    static const PgResult kNoResult;
    LogOutcome(where, started, answer.status(), answer ? *answer : kNoResult, sql, params);
    return answer;
}

Result<PgResult> DbSession::Run(Connection& conn, std::string_view sql, const SqlParams& params,
                                const std::source_location& where, Started started) {
    if (Status sent = Send(conn, sql, params); !sent) {
        LogOutcome(where, started, sent, PgResult(), sql, params);
        return sent.error();
    }
    return Finish(conn, sql, params, where, started);
}

Status DbSession::RunControl(Connection& conn, const char* sql) {
    Notify({sql, 0, conn.id(), false});
    Result<PgResult> result = conn.InPipeline() ? conn.RunEndingPipeline(sql) : conn.Run(sql);
    if (!result) {
        return result.error();
    }
    // The server accepts COMMIT in a failed transaction but rolls it back, and only the command
    // tag shows it. Without this check the caller would take the rows as stored.
    if (std::string_view(sql) == "COMMIT" && result->command_status() == "ROLLBACK") {
        return Error("the transaction was rolled back instead of committed");
    }
    return kOk;
}

void DbSession::LogOutcome(const std::source_location& where, Started started, const Status& status,
                           const PgResult& result, std::string_view sql, const SqlParams& params) {
    auto elapsed = std::chrono::steady_clock::now() - started;
    // The statement text is rendered only for a failure or a slow statement, so the others do not
    // pay for it.
    if (!status) {
        log_.Failed(where, status.error().text(), elapsed, std::nullopt,
                    RenderStatement(sql, params));
    } else if (elapsed > StatementLog::kSlowThreshold) {
        log_.Slow(where, elapsed, result.affected_rows(), RenderStatement(sql, params));
    }
}

void DbSession::Notify(const SentStatement& sent) const {
    if (observer_) {
        observer_(sent);
    }
}

// Moving conn_ leaves the source without a connection, so its destructor rolls nothing back.
Transaction::Transaction(Transaction&& other) noexcept
    : session_(other.session_),
      conn_(std::move(other.conn_)),
      pending_(std::move(other.pending_)) {}

Transaction::~Transaction() {
    Rollback();
}

Result<PgResult> Transaction::Exec(std::string_view sql, const SqlParams& params,
                                   std::source_location where) {
    auto started = std::chrono::steady_clock::now();
    // A failure of an earlier Send surfaces here, and this statement is then not sent. Settling
    // also comes before EndPipeline because libpq cannot leave pipeline mode with results
    // outstanding.
    Status ready = Settle();
    if (ready.ok() && !conn_) {
        ready = Error("the transaction has already ended");
    }
    if (ready.ok() && conn_->InPipeline()) {
        ready = conn_->EndPipeline();
    }
    if (!ready) {
        session_->LogOutcome(where, started, ready, PgResult(), sql, params);
        return ready.error();
    }
    return session_->Run(*conn_, sql, params, where, started);
}

Status Transaction::Send(std::string sql, SqlParams params, std::source_location where) {
    // With a limit of 2, the third Send first collects the answer to the first statement, leaving
    // one in flight before it adds its own.
    while (pending_.size() >= kStatementsInFlight) {
        if (Status settled = SettleOldest(); !settled) {
            return settled;
        }
    }
    auto started = std::chrono::steady_clock::now();
    Status sent;
    if (!conn_) {
        sent = Error("the transaction has already ended");
    } else if (!conn_->InPipeline()) {
        sent = conn_->StartPipeline();
    }
    bool earlier_failed = false;  // a statement sent before, already logged
    if (sent.ok()) {
        // A text is prepared with nothing else in flight, so its answer is the next to come.
        sent = session_->Send(*conn_, sql, params, [&] {
            Status settled = Settle();
            earlier_failed = !settled;
            return settled;
        });
    }
    // A failure found while settling was already logged by Finish under the statement it belongs
    // to.
    if (!sent && !earlier_failed) {
        session_->LogOutcome(where, started, sent, PgResult(), sql, params);
    }
    if (!sent) {
        return sent;
    }
    // The text and parameters are kept until the answer comes, since the log may have to render
    // them.
    pending_.push_back(Pending{std::move(sql), std::move(params), where, started});
    return kOk;
}

Status Transaction::SettleOldest() {
    // Removed before its answer is awaited, so that after a failure Rollback does not wait for the
    // same answer again.
    Pending sent = std::move(pending_.front());
    pending_.pop_front();
    return session_->Finish(*conn_, sent.sql, sent.params, sent.where, sent.started).status();
}

// Stops at the first failure and leaves the later statements in pending_ for Rollback to collect.
Status Transaction::Settle() {
    while (!pending_.empty()) {
        if (Status settled = SettleOldest(); !settled) {
            return settled;
        }
    }
    return kOk;
}

Status Transaction::Commit() {
    if (Status settled = Settle(); !settled) {
        Rollback();
        return settled;
    }
    if (!conn_) {
        return Error("the transaction has already ended");
    }
    Status committed = session_->RunControl(*conn_, "COMMIT");
    // Given up whether or not the commit succeeded, so the destructor sends no ROLLBACK
    // afterwards.
    session_->Release(std::move(conn_));
    return committed;
}

void Transaction::Rollback() {
    // Makes a repeated call, or the destructor after Commit, do nothing.
    if (!conn_) {
        return;
    }
    // After a failed statement the server skipped the ones sent behind it: their answers are
    // collected but not logged.
    for (; !pending_.empty(); pending_.pop_front()) {
        (void)conn_->Answer();
    }
    // Comes after the answers are collected, so that ROLLBACK can go out as an ordinary statement.
    if (conn_->InPipeline()) {
        (void)conn_->EndPipeline();
    }
    (void)session_->RunControl(*conn_, "ROLLBACK");
    // Results of the rollback are ignored: Release closes the connection if it is still inside the
    // transaction.
    session_->Release(std::move(conn_));
}

}  // namespace tarnwick
