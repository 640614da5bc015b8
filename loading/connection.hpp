#pragma once

// One connection to the server, used by one task at a time, with the names of the statements
// already prepared on it. Every exchange waits at most the answer limit: a server that stops
// answering fails the statement and closes the connection instead of holding the run forever.

#include <chrono>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "loading/connection_settings.hpp"
#include "loading/pq_handles.hpp"
#include "platform/error.hpp"

namespace tarnwick {

class Connection {
  public:
    // Connects with the given libpq settings and puts the session in Europe/London, whatever the
    // environment, the role or the server default chose; id tells the connections of a session
    // apart.
    static Result<std::unique_ptr<Connection>> Open(const ConnSettings& settings, int id,
                                                    std::chrono::milliseconds answer_limit);

    PGconn* get() const { return conn_.get(); }
    int id() const { return id_; }

    bool IsPrepared(const std::string& name) const { return prepared_.contains(name); }
    void MarkPrepared(const std::string& name) { prepared_.insert(name); }

    // Runs a statement without parameters.
    Result<PgResult> Run(const char* sql);
    // Prepares a statement under a name; a parameter type of 0 is left to the server.
    Result<PgResult> Prepare(const std::string& name, std::string_view sql,
                             const std::vector<Oid>& types);
    // Sends the execution of a prepared statement, whose answer Answer then collects. libpq
    // copies the values before it returns.
    Status SendPrepared(const std::string& name, int params, const char* const* values,
                        const int* lengths, const int* formats);
    // Sends what is queued and collects the answer to the oldest statement not yet answered: its
    // result, or the server's or the connection's error. Each call waits at most the answer
    // limit.
    Result<PgResult> Answer();

    // Lets statements be sent before the answers to the ones before them have come (libpq's
    // pipeline mode), so that the server finds the next one waiting when it ends one. After a
    // failed statement the server skips the rest until EndPipeline, which needs every answer
    // collected first.
    Status StartPipeline();
    bool InPipeline() const { return conn_ && PQpipelineStatus(conn_.get()) != PQ_PIPELINE_OFF; }
    Status EndPipeline();
    // Runs a statement without parameters as the last of the pipeline, and leaves it.
    Result<PgResult> RunEndingPipeline(const char* sql);

    // True when the connection is open and outside any transaction, fit to go back to a pool.
    bool Reusable() const;

  private:
    using Deadline = std::chrono::steady_clock::time_point;

    Connection(PgConnPtr conn, int id, std::chrono::milliseconds answer_limit)
        : conn_(std::move(conn)), id_(id), answer_limit_(answer_limit) {}

    // Collects the answer to the pipeline's synchronisation and leaves the pipeline.
    Status AwaitSync();
    // Sends what libpq has queued.
    Status Flush(Deadline deadline);
    // Waits until the socket can be read (or written too, when asked), or the deadline passes.
    Status Wait(bool writing, Deadline deadline);
    // The connection's failure; after a missing answer the connection is closed for good.
    Error Failed() const;
    Error NoAnswer();

    PgConnPtr conn_;
    int id_;
    std::chrono::milliseconds answer_limit_;
    std::unordered_set<std::string> prepared_;
};

}  // namespace tarnwick
