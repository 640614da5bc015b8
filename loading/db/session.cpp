/*
 * Runs parameterised SQL on PostgreSQL over a pool of libpq connections. A statement takes an idle
 * connection or opens one, is prepared there if that connection does not know its text yet,
 * executes, is logged if it fails or is slow, and hands the connection back. A transaction instead
 * keeps one connection from BEGIN until it commits or rolls back, and runs its statements through
 * the session. The idle list and the map from SQL text to statement name have separate locks. A
 * session must outlive its transactions.
 */
#include "loading/db/session.hpp"

#include <fmt/format.h>

namespace tarnwick {

Result<std::unique_ptr<DbSession>> DbSession::Open(std::string_view conn_string,
                                                   SessionOptions options,
                                                   std::source_location where) {
    Result<ConnSettings> parsed = ParseConnString(conn_string);
    Status failure;
    if (!parsed) {
        failure = Error("cannot parse connection string: " + parsed.error().text());
    } else if (Result<ConnSettings> libpq = LibpqSettings(*parsed); !libpq) {
        // The password is shown as xxxxx, never in the clear.
        failure = Error(fmt::format("cannot parse `{}`: {}", RedactedConnString(*parsed),
                                    libpq.error().text()));
    } else {
        return std::unique_ptr<DbSession>(new DbSession(std::move(*libpq), std::move(options)));
    }
    // No session exists yet, so a temporary log reports the failure. The sink is still in options,
    // which is moved from only on success.
    StatementLog(options.log_sink).FailedOpening(where, failure->text());
    return *failure;
}

DbSession::DbSession(ConnSettings settings, SessionOptions options)
    : settings_(std::move(settings)),
      log_(std::move(options.log_sink)),
      observer_(std::move(options.observer)) {}

Result<PgResult> DbSession::Exec(std::string_view sql, std::span<const SqlParam> params,
                                 std::source_location where) {
    // The clock starts before a connection is taken, so the logged time includes opening one.
    auto started = std::chrono::steady_clock::now();
    Result<std::unique_ptr<Connection>> conn = Acquire();
    if (!conn) {
        // Run logs its own outcomes; a failure to connect never gets that far and is logged here.
        LogOutcome(where, started, conn.error(), PgResult(), sql, params);
        return conn.error();
    }
    Result<PgResult> result = Run(**conn, sql, params, where, started);
    // Handed back after a failed statement too: Release decides whether it is fit for reuse.
    Release(std::move(*conn));
    return result;
}

Result<Transaction> DbSession::Begin() {
    Result<std::unique_ptr<Connection>> conn = Acquire();
    if (!conn) {
        return conn.error();
    }
    if (Status failed = RunControl(**conn, "BEGIN")) {
        Release(std::move(*conn));
        return *failed;
    }
    return Transaction(this, std::move(*conn));
}

// Counts distinct SQL texts over the whole session, not statements per connection. A text whose
// preparation failed counts too, since it is named before the server is asked.
std::size_t DbSession::PreparedTextCount() const {
    std::shared_lock guard(names_lock_);
    return names_.size();
}

Result<std::unique_ptr<Connection>> DbSession::Acquire() {
    {
        std::lock_guard guard(pool_lock_);
        if (!idle_.empty()) {
            std::unique_ptr<Connection> conn = std::move(idle_.back());
            idle_.pop_back();
            return conn;
        }
    }
    // Runs after the pool lock is let go, so a slow connect does not hold up other threads.
    return Connection::Open(settings_, ++connections_opened_);
}

void DbSession::Release(std::unique_ptr<Connection> conn) {
    if (!conn->Reusable()) {
        return;  // a broken connection or one left inside a transaction is closed
    }
    std::lock_guard guard(pool_lock_);
    idle_.push_back(std::move(conn));
}

// Names belong to the session, preparation to one connection: the first text becomes tarnwick_1,
// and a second connection prepares it again under that same name. prepared_now is only ever set to
// true, so the caller must start it at false.
Result<std::string> DbSession::Prepared(Connection& conn, std::string_view sql, std::size_t params,
                                        bool& prepared_now) {
    std::string text(sql);
    std::string name;
    {
        std::shared_lock guard(names_lock_);
        if (auto found = names_.find(text); found != names_.end()) {
            name = found->second;
        }
    }
    if (!name.empty() && conn.IsPrepared(name)) {
        return name;
    }
    // Held across the round trip to the server, so the session prepares one statement at a time.
    // Statements this connection already knows return above without it.
    std::lock_guard preparing(prepare_lock_);
    if (name.empty()) {
        std::unique_lock guard(names_lock_);
        // Another thread may have named the text since the lookup above; try_emplace then finds
        // that entry and its name is used.
        auto [entry, added] = names_.try_emplace(text);
        if (added) {
            entry->second = fmt::format("tarnwick_{}", names_.size());
        }
        name = entry->second;
    }
    PgResult prepared(PgResultPtr(
        PQprepare(conn.get(), name.c_str(), text.c_str(), static_cast<int>(params), nullptr)));
    if (!prepared.ok()) {
        return Error(prepared.error_text());
    }
    // Marked only after success. After a failure the text keeps its name and the next call
    // prepares it again.
    conn.MarkPrepared(name);
    prepared_now = true;
    return name;
}

Result<PgResult> DbSession::Run(Connection& conn, std::string_view sql,
                                std::span<const SqlParam> params, const std::source_location& where,
                                std::chrono::steady_clock::time_point started) {
    bool prepared_now = false;
    Result<std::string> name = Prepared(conn, sql, params.size(), prepared_now);
    if (!name) {
        LogOutcome(where, started, name.error(), PgResult(), sql, params);
        return name.error();
    }
    // Placed between preparing and executing: the observer hears of a statement that then fails,
    // but not of one that could not be prepared.
    Notify({sql, params.size(), conn.id(), prepared_now});
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const SqlParam& param : params) {
        values.push_back(param.wire().c_str());
    }
    PgResult result(
        PgResultPtr(PQexecPrepared(conn.get(), name->c_str(), static_cast<int>(values.size()),
                                   values.data(), nullptr, nullptr, 0)));
    Status failed;
    if (!result.ok()) {
        // Without a result the connection itself failed, and says why.
        failed = Error(result.empty() ? ConnectionErrorText(conn.get()) : result.error_text());
    }
    LogOutcome(where, started, failed, result, sql, params);
    if (failed) {
        return *failed;
    }
    return result;
}

// Sends transaction control unprepared and without a log entry; the returned status is the only
// report of a failure.
Status DbSession::RunControl(Connection& conn, const char* sql) {
    Notify({sql, 0, conn.id(), false});
    PgResult result(PgResultPtr(PQexec(conn.get(), sql)));
    if (result.empty()) {
        return Error(ConnectionErrorText(conn.get()));
    }
    if (!result.ok()) {
        return Error(result.error_text());
    }
    // PostgreSQL answers COMMIT in a failed transaction with a successful ROLLBACK. Without this
    // check the caller would take lost writes for saved ones.
    if (std::string_view(sql) == "COMMIT" && result.command_status() == "ROLLBACK") {
        return Error("the transaction was rolled back instead of committed");
    }
    return kOk;
}

void DbSession::LogOutcome(const std::source_location& where,
                           std::chrono::steady_clock::time_point started, const Status& error,
                           const PgResult& result, std::string_view sql,
                           std::span<const SqlParam> params) {
    // A failure is logged however quick it was, a success only when strictly over the threshold.
    // The statement text is rendered inside the branches, which spares quick successes that cost.
    auto elapsed = std::chrono::steady_clock::now() - started;
    if (error) {
        log_.Failed(where, error->text(), elapsed, std::nullopt, RenderStatement(sql, params));
    } else if (elapsed > StatementLog::kSlowThreshold) {
        log_.Slow(where, elapsed, result.affected_rows(), RenderStatement(sql, params));
    }
}

void DbSession::Notify(const SentStatement& sent) const {
    // The observer runs on the calling thread with no session lock held, so its time counts toward
    // the statement's.
    if (observer_) {
        observer_(sent);
    }
}

// Moving leaves other.conn_ null, so the destructor of the moved-from transaction rolls nothing
// back.
Transaction::Transaction(Transaction&& other) noexcept
    : session_(other.session_), conn_(std::move(other.conn_)) {}

Transaction::~Transaction() {
    Rollback();
}

Result<PgResult> Transaction::Exec(std::string_view sql, std::span<const SqlParam> params,
                                   std::source_location where) {
    auto started = std::chrono::steady_clock::now();
    if (!conn_) {
        Error ended("the transaction has already ended");
        session_->LogOutcome(where, started, ended, PgResult(), sql, params);
        return ended;
    }
    // A failed statement leaves conn_ in place; PostgreSQL then refuses further statements until a
    // rollback.
    return session_->Run(*conn_, sql, params, where, started);
}

Status Transaction::Commit() {
    if (!conn_) {
        return Error("the transaction has already ended");
    }
    Status failed = session_->RunControl(*conn_, "COMMIT");
    // The transaction ends even when COMMIT failed: conn_ is now null, so a later Exec or Commit
    // returns an error and the destructor does nothing.
    session_->Release(std::move(conn_));
    return failed;
}

void Transaction::Rollback() {
    if (!conn_) {
        return;
    }
    (void)session_->RunControl(*conn_, "ROLLBACK");
    // The outcome of ROLLBACK can be ignored because Release closes a connection that is still
    // inside a transaction.
    session_->Release(std::move(conn_));
}

}  // namespace tarnwick
