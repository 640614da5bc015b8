/*
 * Connects, collects both reports, and only then writes them, so that a failure in either leaves
 * `out` without a partial report. Each failure is wrapped with the step it came from.
 */
#include "app/status_command.hpp"

#include "loading/connect.hpp"
#include "loading/follow_cursors.hpp"
#include "loading/load_status.hpp"

namespace tarnwick {

Status ShowLoadStatus(const DbOptions& options, std::ostream& out) {
    auto db = ConnectToDb(options);
    if (!db) {
        return Wrap("Error connecting to Database", db.error());
    }
    Result<std::string> report = LoadStatusReport(**db);
    if (!report) {
        return Wrap("Error reading the load ledger", report.error());
    }
    Result<std::string> followed = FollowStatusReport(**db);
    if (!followed) {
        return Wrap("Error reading the follow cursors", followed.error());
    }
    out << *report << *followed;
    out.flush();
    return kOk;
}

}  // namespace tarnwick
