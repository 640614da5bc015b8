#include "app/status_command.hpp"

#include "loading/connect.hpp"
#include "loading/follow_cursors.hpp"
#include "loading/load_status.hpp"

namespace tarnwick {

Status ShowLoadStatus(const CliArgs& args, std::ostream& out) {
    auto db =
        ConnectToDb(DbOptions{args.DbHost, args.DbUser, args.DbPassword, args.DbName, args.DbPort});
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
