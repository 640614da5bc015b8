#pragma once

// One connection to the server, used by one task at a time, with the names of the statements
// already prepared on it.

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "loading/db/conn_string.hpp"
#include "loading/db/pq_handles.hpp"
#include "platform/error.hpp"

namespace tarnwick {

class Connection {
  public:
    // Connects with the given libpq settings; id tells the connections of a session apart.
    static Result<std::unique_ptr<Connection>> Open(const ConnSettings& settings, int id);

    PGconn* get() const { return conn_.get(); }
    int id() const { return id_; }

    bool IsPrepared(const std::string& name) const { return prepared_.contains(name); }
    void MarkPrepared(const std::string& name) { prepared_.insert(name); }

    // True when the connection is open and outside any transaction, fit to go back to a pool.
    bool Reusable() const;

  private:
    Connection(PgConnPtr conn, int id) : conn_(std::move(conn)), id_(id) {}

    PgConnPtr conn_;
    int id_;
    std::unordered_set<std::string> prepared_;
};

}  // namespace tarnwick
