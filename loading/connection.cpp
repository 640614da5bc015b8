/*
 * Drives one libpq connection in non-blocking mode, so that once it is open the waits on its
 * socket end at a deadline. A statement is queued with a PQsend call, Flush pushes it out, and
 * Answer reads results until libpq reports the end of that statement; Wait does the polling for
 * both. In a pipeline several statements may be sent before Answer is called once for each, in the
 * order sent, and a synchronisation then ends it. When a deadline passes, NoAnswer frees the
 * connection, so conn_ can be null after a failed call and the methods that send check it first.
 */
#include "loading/connection.hpp"

#include <fmt/format.h>
#include <poll.h>

#include <cerrno>
#include <cstring>

namespace tarnwick {

Result<std::unique_ptr<Connection>> Connection::Open(const ConnSettings& settings, int id,
                                                     std::chrono::milliseconds answer_limit) {
    std::vector<const char*> keywords;
    std::vector<const char*> values;
    // The arrays borrow the strings of settings, which have to stay in place until
    // PQconnectdbParams returns.
    for (const auto& [key, value] : settings) {
        keywords.push_back(key.c_str());
        values.push_back(value.c_str());
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    // This call blocks and answer_limit does not cover it; its bound has to come from
    // connect_timeout in the settings. The final 0 keeps libpq from expanding dbname as a
    // connection string.
    PgConnPtr conn(PQconnectdbParams(keywords.data(), values.data(), 0));
    if (!conn || PQstatus(conn.get()) != CONNECTION_OK) {
        return Error(ConnectionErrorText(conn.get()));
    }
    // In blocking mode a large send could sit inside libpq until the server reads, past the
    // deadline that Wait keeps.
    if (PQsetnonblocking(conn.get(), 1) != 0) {
        return Error(ConnectionErrorText(conn.get()));
    }
    std::unique_ptr<Connection> opened(new Connection(std::move(conn), id, answer_limit));
    // Set after the start: a zone given in the start packet loses to libpq's PGTZ.
    if (Result<PgResult> zone = opened->Run("SET TimeZone TO 'Europe/London'"); !zone) {
        return zone.error();
    }
    return opened;
}

Result<PgResult> Connection::Run(const char* sql) {
    if (!conn_ || PQsendQuery(conn_.get(), sql) == 0) {
        return Failed();
    }
    return Answer();
}

Result<PgResult> Connection::Prepare(const std::string& name, std::string_view sql,
                                     const std::vector<Oid>& types) {
    // The view need not end in a NUL, which libpq relies on, hence the copy.
    std::string text(sql);
    if (!conn_ || PQsendPrepare(conn_.get(), name.c_str(), text.c_str(),
                                static_cast<int>(types.size()), types.data()) == 0) {
        return Failed();
    }
    // Without this request the server could keep its reply buffered and Answer would wait until
    // the limit. Answer takes the oldest reply, so earlier statements must be collected before
    // preparing.
    if (InPipeline() && PQsendFlushRequest(conn_.get()) == 0) {
        return Failed();
    }
    return Answer();
}

Status Connection::SendPrepared(const std::string& name, int params, const char* const* values,
                                const int* lengths, const int* formats) {
    if (!conn_ ||
        PQsendQueryPrepared(conn_.get(), name.c_str(), params, values, lengths, formats, 0) == 0) {
        return Failed();
    }
    // Inside a pipeline the server holds its answers until asked to send them.
    if (InPipeline() && PQsendFlushRequest(conn_.get()) == 0) {
        return Failed();
    }
    // All of it goes out now, so the server works on it while the caller does something else.
    return Flush(std::chrono::steady_clock::now() + answer_limit_);
}

Status Connection::Flush(Deadline deadline) {
    while (true) {
        // PQflush returns 1 while data is left. The socket is then watched for reading too: a
        // server stuck sending its own results stops reading ours, so input has to be taken in
        // before more can go out.
        int flushed = PQflush(conn_.get());
        if (flushed < 0) {
            return Failed();
        }
        if (flushed == 0) {
            return kOk;
        }
        if (Status ready = Wait(true, deadline); !ready) {
            return ready;
        }
        if (PQconsumeInput(conn_.get()) == 0) {
            return Failed();
        }
    }
}

Result<PgResult> Connection::Answer() {
    if (!conn_) {
        return Failed();
    }
    // One deadline covers the sending and all results together, not each result.
    Deadline deadline = std::chrono::steady_clock::now() + answer_limit_;
    if (Status flushed = Flush(deadline); !flushed) {
        return flushed.error();
    }
    // A statement can end in several results; the first failure, else the last, is its answer.
    PgResult answer;
    bool failed = false;
    while (true) {
        // PQgetResult would block while libpq is busy, with no regard to the deadline.
        while (PQisBusy(conn_.get()) != 0) {
            if (Status ready = Wait(false, deadline); !ready) {
                return ready.error();
            }
            if (PQconsumeInput(conn_.get()) == 0) {
                return Failed();
            }
        }
        // Null marks the end of this statement; in a pipeline the next statement's results come
        // after it, so one call takes one answer.
        PgResultPtr next(PQgetResult(conn_.get()));
        if (!next) {
            break;
        }
        // Results are still read after a failure, since the statement is not finished until null
        // comes. Of "ok, error" the error is the answer, of "ok, ok" the second.
        if (!failed) {
            answer = PgResult(std::move(next));
            failed = !answer.ok();
        }
    }
    if (answer.empty()) {
        return Failed();  // without a result the connection itself failed, and says why
    }
    if (failed) {
        // deadlock_detected and serialization_failure
        const bool conflict = answer.sql_state() == "40P01" || answer.sql_state() == "40001";
        return Error(answer.error_text(), conflict ? ErrorKind::conflict : ErrorKind::plain);
    }
    return answer;
}

Status Connection::StartPipeline() {
    if (!conn_ || PQenterPipelineMode(conn_.get()) == 0) {
        return Failed();
    }
    return kOk;
}

Status Connection::EndPipeline() {
    if (!conn_ || PQpipelineSync(conn_.get()) == 0) {
        return Failed();
    }
    return AwaitSync();
}

Result<PgResult> Connection::RunEndingPipeline(const char* sql) {
    // Pipeline mode works with the extended protocol, so PQsendQueryParams serves even without
    // parameters. The synchronisation is queued right behind and goes out in Answer's flush.
    if (!conn_ ||
        PQsendQueryParams(conn_.get(), sql, 0, nullptr, nullptr, nullptr, nullptr, 0) == 0 ||
        PQpipelineSync(conn_.get()) == 0) {
        return Failed();
    }
    Result<PgResult> answer = Answer();
    // Done even when the statement failed, to bring the connection out of the pipeline. The
    // statement's own error takes precedence over one from the synchronisation.
    if (Status synced = AwaitSync(); !synced && answer) {
        return synced.error();
    }
    return answer;
}

Status Connection::AwaitSync() {
    if (!conn_) {
        return Failed();
    }
    Deadline deadline = std::chrono::steady_clock::now() + answer_limit_;
    if (Status flushed = Flush(deadline); !flushed) {
        return flushed;
    }
    // The answer to the synchronisation comes last.
    while (true) {
        while (PQisBusy(conn_.get()) != 0) {
            if (Status ready = Wait(false, deadline); !ready) {
                return ready;
            }
            if (PQconsumeInput(conn_.get()) == 0) {
                return Failed();
            }
        }
        PgResultPtr next(PQgetResult(conn_.get()));
        // Results before this one are dropped unread, errors included.
        if (next && PQresultStatus(next.get()) == PGRES_PIPELINE_SYNC) {
            break;
        }
        // Between statements null is normal and the loop goes on; on a broken connection it would
        // keep coming back.
        if (!next && PQstatus(conn_.get()) != CONNECTION_OK) {
            return Failed();
        }
    }
    if (PQexitPipelineMode(conn_.get()) == 0) {
        return Failed();
    }
    return kOk;
}

Status Connection::Wait(bool writing, Deadline deadline) {
    int socket = PQsocket(conn_.get());
    if (socket < 0) {
        return Failed();
    }
    pollfd ready{socket, static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), 0};
    while (true) {
        // Rounded up, so 0.3 ms left still polls for 1 ms; rounded down it would be 0 and count as
        // expired too soon.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline -
                                                                 std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return NoAnswer();
        }
        int count = poll(&ready, 1, static_cast<int>(left.count()));
        // Error and hang-up events count as ready too; the libpq call that follows reports them.
        if (count > 0) {
            return kOk;
        }
        // A timeout or an interrupting signal goes round again, with the time left worked out
        // anew.
        if (count < 0 && errno != EINTR) {
            return Error(fmt::format("waiting for the database server: {}", std::strerror(errno)));
        }
    }
}

Error Connection::Failed() const {
    if (!conn_) {
        return Error("the connection was closed after the server gave no answer");
    }
    return Error(ConnectionErrorText(conn_.get()));
}

Error Connection::NoAnswer() {
    // Whatever the server does with the statement later, its transaction ends with the connection.
    conn_.reset();
    return Error(
        fmt::format("no answer from the database server within {} s",
                    std::chrono::duration_cast<std::chrono::seconds>(answer_limit_).count()));
}

bool Connection::Reusable() const {
    // The idle status rules out an open or failed transaction and a statement still running.
    return conn_ && PQstatus(conn_.get()) == CONNECTION_OK && !InPipeline() &&
           PQtransactionStatus(conn_.get()) == PQTRANS_IDLE;
}

}  // namespace tarnwick
