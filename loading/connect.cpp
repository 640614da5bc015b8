/*
 * Opens a session and runs one trivial query on it, so a caller gets either a session that has
 * answered or an error.
 */
#include "loading/connect.hpp"

namespace tarnwick {

Result<std::unique_ptr<DbSession>> ConnectToDb(const DbOptions& options,
                                               SessionOptions session_options) {
    Result<std::unique_ptr<DbSession>> session =
        DbSession::Open(options, std::move(session_options));
    if (!session) {
        // fixed text, "error" included
        return Wrap("failed to connect to db error", session.error());
    }
    // The early return also destroys the session just opened.
    if (Result<PgResult> now = (*session)->Exec("SELECT NOW()"); !now) {
        return now.error();
    }
    return session;
}

}  // namespace tarnwick
